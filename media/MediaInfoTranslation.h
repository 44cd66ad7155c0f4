#pragma once
#include <string>
#include <string_view>

// Named fields of a file's analysis, read as the container's fill expects them.
// The fill was written against an older media library; the differences of the
// library in use are absorbed here and nowhere else, so the fill keeps the old
// field names and meanings.

enum class StreamKind : int { General = 0, Video = 1, Audio = 2, Text = 3 };

class MediaFieldSource {
 public:
  virtual ~MediaFieldSource() = default;
  // The field's value as UTF-8, empty when the stream or the field does not exist.
  virtual std::string Get(StreamKind kind, int number, std::string_view key) const = 0;
};

// --- the pieces of the translation, each testable on its own ---------------------

// The current library's name for an old field name; `gone` when the library no
// longer has anything that means the same (the field then reads as empty).
struct CurrentKey {
  std::string_view name;
  bool gone = false;
};
CurrentKey TranslateFieldKey(StreamKind kind, std::string_view key);

// General "Format" values of RIFF files, whose audio format tag the codec table knows.
bool IsRiffFormat(std::string_view generalFormat);

// The format tag of an extensible wave header's sub-format GUID as the library gives
// a plain header's tag ("00002000-0000-0010-8000-00AA00389B71" is "2000"); any other
// text unchanged.
std::string WaveFormatTagOfCodecId(std::string_view codecId);

// The audio codec text as the codec table expects it: the TwoCC for RIFF audio,
// "MPEG-{v}A L{n}" for the library's "MPA{v}L{n}" elsewhere, else the codec unchanged.
std::string LegacyAudioCodec(std::string_view codec, std::string_view codecId,
                             std::string_view generalFormat);

// Chapters of one menu stream from its position fields; 0 when they make no range.
int ChapterCountOfMenu(std::string_view positionBegin, std::string_view positionEnd);

// The library keeps the case of the file's extension; the fill's tests ignore it.
bool ExtensionIs(std::string_view extension, std::string_view expected);

// --- conversions of field texts ------------------------------------------------

// Leading sign and decimal digits, 0 when there are none; saturates at the int32 limits.
int FieldInt(std::string_view text);
// A decimal floating number at the start of the text, 0 when there is none.
float FieldFloat(std::string_view text);
