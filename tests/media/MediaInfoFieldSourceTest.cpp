/*
 * Checks, row by row, the helpers that turn the media library's field texts into what the fill
 * uses. It covers old field keys mapped to current names or marked gone, audio codec texts rebuilt
 * from a TwoCC or an MPEG name, a format tag taken out of an extensible-wave GUID, a chapter count
 * from two menu positions, a case-blind extension match, and lenient text-to-number conversion.
 * Each table row streams its input after a failed expectation, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "media/MediaInfoTranslation.h"

namespace {

TEST(TranslateFieldKey, RenamedGoneAndKept) {
  struct Case {
    StreamKind kind;
    const char* oldName;
    const char* newName;
    // A gone key has an empty new name; a key the table does not know comes back unchanged.
    bool gone;
  };
  const Case cases[] = {
      {StreamKind::Audio, "Bitrate_mode", "BitRate_Mode", false},
      {StreamKind::Video, "FrameRate_Min", "FrameRate_Minimum", false},
      {StreamKind::Video, "FrameRate_Max", "FrameRate_Maximum", false},
      {StreamKind::Text, "Size", "StreamSize", false},
      {StreamKind::Video, "FrameRate/RIFF", "", true},
      {StreamKind::Video, "VFR", "", true},
      {StreamKind::Video, "FrameRate", "FrameRate", false},
      {StreamKind::General, "Size", "Size", false},  // only the text streams' size moved
      {StreamKind::General, "PlayTime", "PlayTime", false},
  };
  for (const Case& c : cases) {
    CurrentKey key = TranslateFieldKey(c.kind, c.oldName);
    EXPECT_EQ(key.name, c.newName) << c.oldName;
    EXPECT_EQ(key.gone, c.gone) << c.oldName;
  }
}

// In AVI and Wave files the codec id, or the tag inside its GUID, replaces the codec text. An
// empty id, and any other format, turns MPAvLn texts into the old MPEG names. MPA2.5 is named as
// MPEG-2A.
TEST(LegacyAudioCodec, TwoCcForRiffElseTheOldMpegNames) {
  struct Case {
    const char* codec;
    const char* codecId;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"MPA1L3", "55", "AVI", "55"},
      {"AC3", "2000", "AVI", "2000"},
      {"PCM", "1", "Wave", "1"},
      {"MPA1L3", "", "AVI", "MPEG-1A L3"},  // no TwoCC to take
      {"MPA1L3", ".mp3", "MPEG-4", "MPEG-1A L3"},
      {"MPA1L2", "", "MPEG-PS", "MPEG-1A L2"},
      {"MPA2L3", "", "MPEG Audio", "MPEG-2A L3"},
      {"MPA2.5L3", "", "MPEG Audio", "MPEG-2A L3"},
      {"MPA1L1", "", "MPEG-PS", "MPEG-1A L1"},
      {"AAC LC", "mp4a-40-2", "MPEG-4", "AAC LC"},
      {"MPAxL3", "", "MPEG-4", "MPAxL3"},  // not the library's pattern: unchanged
      {"MPA1L", "", "MPEG-4", "MPA1L"},
      {"161", "161", "Windows Media", "161"},
      // Extensible wave headers (more than two channels): the sub-format's tag.
      {"AC3", "00002000-0000-0010-8000-00AA00389B71", "AVI", "2000"},
      {"PCM", "00000001-0000-0010-8000-00AA00389B71", "Wave", "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LegacyAudioCodec(c.codec, c.codecId, c.format), c.expected) << c.codec << " in " << c.format;
}

// A tag is given only by the fixed GUID tail with the first four hex digits zero. It is printed
// without leading zeros, so 00000001 becomes "1" and 00000000 becomes "0". Lowercase tails also
// match.
TEST(WaveFormatTagOfCodecId, SubFormatGuidsGiveTheirTag) {
  const std::pair<const char*, const char*> cases[] = {
      {"00002000-0000-0010-8000-00AA00389B71", "2000"},
      {"00000001-0000-0010-8000-00AA00389B71", "1"},
      {"00000055-0000-0010-8000-00AA00389B71", "55"},
      {"00000161-0000-0010-8000-00aa00389b71", "161"},
      {"0000FFFE-0000-0010-8000-00AA00389B71", "FFFE"},
      {"00000000-0000-0010-8000-00AA00389B71", "0"},
      // Not a tag in the fixed GUID: unchanged.
      {"00012000-0000-0010-8000-00AA00389B71", "00012000-0000-0010-8000-00AA00389B71"},
      {"0000200G-0000-0010-8000-00AA00389B71", "0000200G-0000-0010-8000-00AA00389B71"},
      {"00002000-0000-0010-8000-00AA00389B72", "00002000-0000-0010-8000-00AA00389B72"},
      {"00002000-0000-0010-8000-00AA00389B7", "00002000-0000-0010-8000-00AA00389B7"},
      {"2000", "2000"},
      {"", ""},
  };
  for (const auto& [codecId, tag] : cases) EXPECT_EQ(WaveFormatTagOfCodecId(codecId), tag) << codecId;
}

// The count is end minus start, 96 - 94 = 2. An empty value or a reversed pair gives 0.
TEST(ChapterCountOfMenu, RangeOfPositions) {
  EXPECT_EQ(ChapterCountOfMenu("94", "96"), 2);
  EXPECT_EQ(ChapterCountOfMenu("", "96"), 0);
  EXPECT_EQ(ChapterCountOfMenu("96", "94"), 0);
  EXPECT_EQ(ChapterCountOfMenu("", ""), 0);
}

TEST(ExtensionIs, IgnoresCase) {
  EXPECT_TRUE(ExtensionIs("AVI", "avi"));
  EXPECT_TRUE(ExtensionIs("Mp3", "mp3"));
  // The whole extension must match, not a prefix.
  EXPECT_FALSE(ExtensionIs("avi2", "avi"));
  EXPECT_FALSE(ExtensionIs("", "avi"));
}

TEST(FieldConversions, IntFloatAndTruncation) {
  EXPECT_EQ(FieldInt("1100"), 1100);
  EXPECT_EQ(FieldInt("-12"), -12);
  // The leading number is read and the rest is ignored.
  EXPECT_EQ(FieldInt("2 / 1"), 2);
  EXPECT_EQ(FieldInt(""), 0);
  EXPECT_EQ(FieldInt("abc"), 0);
  // Too large a value clamps to the int maximum instead of wrapping.
  EXPECT_EQ(FieldInt("99999999999"), std::numeric_limits<int>::max());
  EXPECT_FLOAT_EQ(FieldFloat("23.976"), 23.976f);
  EXPECT_FLOAT_EQ(FieldFloat("1.333"), 1.333f);
  EXPECT_EQ(FieldFloat(""), 0);
  EXPECT_EQ(FieldFloat("x"), 0);
  // Float overflow gives infinity, not a clamp.
  EXPECT_TRUE(std::isinf(FieldFloat("1e300")));
}

}  // namespace
