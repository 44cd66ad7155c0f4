#pragma once
#include <string>
#include <string_view>

#include "media/FileInfo.h"

// The one table of a file's tag texts, in the order the service reads them in its
// creq reports (not the record's field order): where each text comes from and where
// it goes.
struct TagField {
  std::string pelm::FileTags::*field;
  std::string_view libraryKey;  // the analysis library's general field
  std::string_view apeKey;      // the APE tag's item key; empty when APE has none
  std::string_view xmlName;     // the element of the audio-tag XML
};

inline constexpr TagField kTagFields[] = {
    {&pelm::FileTags::songTitle, "Track", "Title", "song_title"},
    {&pelm::FileTags::album, "Album", "Album", "album"},
    {&pelm::FileTags::artist, "Performer", "Artist", "artist"},
    {&pelm::FileTags::composer, "Composer", "Composer", "composer"},
    {&pelm::FileTags::genre, "Genre", "Genre", "genre"},
    {&pelm::FileTags::year, "Recorded_Date", "Year", "year"},
    {&pelm::FileTags::trackNumber, "Track/Position", "Track", "track_number"},
    {&pelm::FileTags::totalTrackNumber, "Track/Position_Total", "", "total_track_number"},
    {&pelm::FileTags::diskNumber, "Part/Position", "Disc", "disk_number"},
    {&pelm::FileTags::totalDiskNumber, "Part/Position_Total", "", "total_disk_number"},
    {&pelm::FileTags::comment, "Comment", "Comment", "comment"},
    {&pelm::FileTags::copyright, "Copyright", "Copyright", "copyright"},
    {&pelm::FileTags::encodedBy, "Encoded_Library", "Encoder", "encoded_by"},
};

// APE item keys that are known but not kept: the artist comes from "Artist".
inline constexpr std::string_view kApeKeysNotKept[] = {"Performer"};
