#include "media/MediaInfoTranslation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Text.h"

namespace {

struct Rename {
  StreamKind kind;
  std::string_view oldName;
  std::string_view newName;  // empty: gone
};

// What the older library called these fields, and what the current one calls them.
constexpr Rename kRenames[] = {
    {StreamKind::Audio, "Bitrate_mode", "BitRate_Mode"},
    {StreamKind::Video, "Bitrate_mode", "BitRate_Mode"},
    {StreamKind::Video, "FrameRate_Min", "FrameRate_Minimum"},
    {StreamKind::Video, "FrameRate_Max", "FrameRate_Maximum"},
    {StreamKind::Text, "Size", "StreamSize"},
    // The plain "FrameRate" is already the header rate, so the RIFF rate adds nothing.
    {StreamKind::Video, "FrameRate/RIFF", ""},
    // "FrameRate_Mode" took its place but says VFR even for constant-rate AVI.
    {StreamKind::Video, "VFR", ""},
};

constexpr std::string_view kRiffFormats[] = {"AVI", "Wave"};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The GUID under which an extensible wave header (more than two channels, more than
// 16 bits) carries a format tag: the tag in its first part, then this fixed rest.
constexpr std::string_view kWaveSubFormatRest = "-0000-0010-8000-00AA00389B71";

}  // namespace

std::string WaveFormatTagOfCodecId(std::string_view codecId) {
  constexpr size_t kFirstPart = 8;
  if (codecId.size() != kFirstPart + kWaveSubFormatRest.size()) return std::string(codecId);
  if (AsciiLower(codecId.substr(kFirstPart)) != AsciiLower(kWaveSubFormatRest)) return std::string(codecId);
  const std::string_view first = codecId.substr(0, kFirstPart);
  for (char c : first) {
    if (!IsHexDigit(c)) return std::string(codecId);
  }
  // Format tags have 16 bits: a first part above that is some other GUID.
  if (first.substr(0, 4) != "0000") return std::string(codecId);
  // The tag as the library writes a plain wave header's: its hexadecimal digits
  // without leading zeros ("2000", "55", "1"; a zero tag stays "0").
  const size_t digits = std::min(first.find_first_not_of('0'), kFirstPart - 1);
  return std::string(first.substr(digits));
}

CurrentKey TranslateFieldKey(StreamKind kind, std::string_view key) {
  for (const Rename& rename : kRenames) {
    if (rename.kind == kind && rename.oldName == key) return {rename.newName, rename.newName.empty()};
  }
  return {key, false};
}

bool IsRiffFormat(std::string_view generalFormat) {
  for (std::string_view format : kRiffFormats) {
    if (generalFormat == format) return true;
  }
  return false;
}

std::string LegacyAudioCodec(std::string_view codec, std::string_view codecId,
                             std::string_view generalFormat) {
  if (IsRiffFormat(generalFormat) && !codecId.empty()) return WaveFormatTagOfCodecId(codecId);
  // "MPA1L3", "MPA2L2", "MPA2.5L3": version, then layer.
  if (codec.size() >= 5 && codec.substr(0, 3) == "MPA") {
    size_t layerAt = codec.find('L', 3);
    if (layerAt != std::string_view::npos && layerAt + 1 < codec.size()) {
      std::string_view version = codec.substr(3, layerAt - 3);
      std::string_view layer = codec.substr(layerAt + 1);
      // MPEG-2.5 is an extension of MPEG-2 audio and had no name of its own.
      if (version == "2.5") version = "2";
      if (AllDigits(version) && AllDigits(layer))
        return "MPEG-" + std::string(version) + "A L" + std::string(layer);
    }
  }
  return std::string(codec);
}

int ChapterCountOfMenu(std::string_view positionBegin, std::string_view positionEnd) {
  if (positionBegin.empty() || positionEnd.empty()) return 0;
  int64_t count = int64_t{FieldInt(positionEnd)} - FieldInt(positionBegin);
  return count > 0 && count <= std::numeric_limits<int>::max() ? static_cast<int>(count) : 0;
}

bool ExtensionIs(std::string_view extension, std::string_view expected) {
  return AsciiLower(extension) == AsciiLower(expected);
}

int FieldInt(std::string_view text) { return ParseDecimalInt32(text); }

float FieldFloat(std::string_view text) {
  std::string copy(text);  // strtod needs a terminated text
  double value = std::strtod(copy.c_str(), nullptr);
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

