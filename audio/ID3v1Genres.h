#pragma once

// The ID3v1 genre names by genre byte: the published list with its extensions,
// 148 names. A byte of 148 or more names no genre.
inline constexpr const char* kID3v1GenreNames[148] = {
    "Blues", "Classic Rock", "Country", "Dance",  // 0
    "Disco", "Funk", "Grunge", "Hip-Hop",  // 4
    "Jazz", "Metal", "New Age", "Oldies",  // 8
    "Other", "Pop", "R&B", "Rap",  // 12
    "Reggae", "Rock", "Techno", "Industrial",  // 16
    "Alternative", "Ska", "Death Metal", "Pranks",  // 20
    "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",  // 24
    "Vocal", "Jazz+Funk", "Fusion", "Trance",  // 28
    "Classical", "Instrumental", "Acid", "House",  // 32
    "Game", "Sound Clip", "Gospel", "Noise",  // 36
    "AlternRock", "Bass", "Soul", "Punk",  // 40
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",  // 44
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",  // 48
    "Electronic", "Pop-Folk", "Eurodance", "Dream",  // 52
    "Southern Rock", "Comedy", "Cult", "Gangsta",  // 56
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle",  // 60
    "Native American", "Cabaret", "New Wave", "Psychedelic",  // 64
    "Rave", "Showtunes", "Trailer", "Lo-Fi",  // 68
    "Tribal", "Acid Punk", "Acid Jazz", "Polka",  // 72
    "Retro", "Musical", "Rock & Roll", "Hard Rock",  // 76
    "Folk", "Folk-Rock", "National Folk", "Swing",  // 80
    "Fast Fusion", "Bebob", "Latin", "Revival",  // 84
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",  // 88
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",  // 92
    "Big Band", "Chorus", "Easy Listening", "Acoustic",  // 96
    "Humour", "Speech", "Chanson", "Opera",  // 100
    "Chamber Music", "Sonata", "Symphony", "Booty Bass",  // 104
    "Primus", "Porn Groove", "Satire", "Slow Jam",  // 108
    "Club", "Tango", "Samba", "Folklore",  // 112
    "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",  // 116
    "Duet", "Punk Rock", "Drum Solo", "A capella",  // 120
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass",  // 124
    "Club-House", "Hardcore", "Terror", "Indie",  // 128
    "Britpop", "Black Punk", "Polsk Punk", "Beat",  // 132
    "Christian Gangsta", "Heavy Metal", "Black Metal", "Crossover",  // 136
    "Contemporary C", "Christian Rock", "Merengue", "Salsa",  // 140
    "Thrash Metal", "Anime", "JPop", "SynthPop",  // 144
};
