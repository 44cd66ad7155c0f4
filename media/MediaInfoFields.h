#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The media library's own fields of one file: by the library's stream kind (0 general,
// 1 video, 2 audio, 3 text, 4 other, 5 image, 6 menu), stream number and field name.
class MediaInfoFields {
 public:
  virtual ~MediaInfoFields() = default;
  // The field's value as UTF-8, empty when the stream or the field does not exist.
  virtual std::string Get(int kind, int number, std::string_view name) const = 0;
  virtual size_t StreamCount(int kind) const = 0;
};

// The names the fill and the field source ask the library for (after the field
// source's translation of the fill's older names). The worker takes exactly these,
// by name, from every stream, so a name the fill starts to ask for belongs here: the
// worker's tests compare every question the fill asks on every fixture with the
// library's own answer and name the field that is missing.
inline constexpr std::string_view kFieldsTakenByName[] = {
    // general
    "PlayTime", "Encoded_Application", "Encoded_Library", "FileExtension", "VideoCount",
    "AudioCount", "TextCount", "Track", "Album", "Performer", "Composer", "Genre",
    "Recorded_Date", "Track/Position", "Track/Position_Total", "Part/Position",
    "Part/Position_Total", "Comment", "Copyright", "CompleteName", "Format",
    // video, audio, text
    "Width", "Height", "AspectRatio", "Chroma", "Interlacement", "FrameCount", "FrameRate",
    "FrameRate_Minimum", "FrameRate_Maximum", "Codec", "CodecID", "Encoded_Library_Settings",
    "Title", "Language", "BitRate", "BitRate_Mode", "Channel(s)", "SamplingCount",
    "SamplingRate", "StreamSize",
    // menu
    "Chapters_Pos_Begin", "Chapters_Pos_End",
};
