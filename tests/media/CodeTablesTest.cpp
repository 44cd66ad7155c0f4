/*
 * Checks the lookups that turn codec texts, encoder texts and Matroska codec IDs into numeric
 * codec IDs, and the names printed for those numbers. Each test passes literal texts to one lookup
 * and compares the result with an expected number, where -1 means nothing matched. Many cases are
 * chosen so that a row placed earlier or later in a table would give another number. The
 * GetCodecId tests change one field of a track record at a time to show which field decides. The
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/CodecId.h"
#include "media/FileInfo.h"

namespace {

// One lookup case: the text given to CodecIdFromName and the number it must return, or -1 for no
// match.
struct NameCase {
  const char* name;
  int id;
};

// Texts chosen so that a row in the wrong place would give another answer.
TEST(CodecIdFromName, FirstMatchingRowWins) {
  const NameCase cases[] = {
      {"", 0},
      {"xvid", 17},  // upper-cased before the tests
      {"XviD", 17},
      {"H263", -1},
      {"MPEG-1A L1", 271},
      {"MPEG-2A L1", 271},
      {"MPEG-1A L2", 267},
      {"MPEG-2A L2", 267},
      {"MPEG-1A L3", 261},
      {"MPEG-2A L3", 261},
      {"MPEG-1A", 261},
      {"MPEG-1 Audio layer 2", 261},  // row 5 after upper-casing, not the layer rows
      {"MPEG-1 L3", 261},
      {"MPEG-1V", 9},   // "MPEG-1" only after every longer MPEG- row
      {"MPEG-2V", 10},
      {"MPEG-4V", 11},
      {"RV30", 14},
      {"RV40", 20},
      {"RV10", 14},
      {"WMV2", 18},
      {"WMV3", 19},
      {"WMV1", 18},
      {"MP42", 18},
      {"MP43", 18},
      {"MP4A", 265},
      {"MP4V", 11},
      {"MP3", 261},
      {"MP2", 267},
      {"162", 259},
      {"0161", 259},
      {"0002", 266},
      {"1", 266},
      {"10", 266},  // begins with "1"
      {"2", 266},
      {"2000", 258},  // the AC3 row comes before the "2" of PCM
      {"2001", 269},
      {"55", 261},
      {"0055", 261},
      {"FF", 265},
      {"AAC LC", 265},
      {"MPEG4/A_AAC/LC", 265},  // "A_AAC" anywhere
      {"AC3", 258},
      {"DX50", 7},
      {"DIV5", 7},
      {"DIV3", 3},
      {"DIVX", 5},
      {"divx", 5},
      {"DXSB", 528},
      {"AVC", 22},
      {"AVC1", 22},
      {"H264", 22},
      {"x264", 22},
      {"FMP4", 11},
      {"VORBIS", 264},
      {"674f", 264},
      {"SRT", 515},
      {"TX3G", 519},
      {"tx3g", 519},
      {"JPEG", 12},
      {"SVQ3", 12},
      {"IV50", 12},
      {"COOK", 271},
      {"sowt", 271},
      {".mp3", 261},
      {"PCM", 266},
      {"RAW ", 266},
      {"RAW", -1},  // the FourCC has its trailing blank
      {"DTS", 269},
  };
  // The input text goes into the failure message, so a failing row names itself.
  for (const NameCase& c : cases) EXPECT_EQ(CodecIdFromName(c.name), c.id) << c.name;
}

// 254 'Z's plus "A_AAC" is 259 characters, and only the 'Z's survive the cut, so nothing matches.
// 249 'Z's plus "A_AAC" is 254 characters, so all of it is kept and the "anywhere" rule for
// "A_AAC" gives 265.
TEST(CodecIdFromName, LongNamesAreCutAfter254Characters) {
  std::string name = std::string(254, 'Z') + "A_AAC";
  EXPECT_EQ(CodecIdFromName(name.c_str()), -1);
  name = std::string(249, 'Z') + "A_AAC";
  EXPECT_EQ(CodecIdFromName(name.c_str()), 265);
}

// A recognised encoder text replaces the ID passed in (5), and any other text, empty or null,
// returns it unchanged. Unlike CodecIdFromName, the match here is case-sensitive.
TEST(ApplyEncoderOverride, FirstKnownEncoderWins) {
  EXPECT_EQ(ApplyEncoderOverride(5, "Lavc59.37.100"), 11);
  EXPECT_EQ(ApplyEncoderOverride(5, "FFmpeg"), 11);
  EXPECT_EQ(ApplyEncoderOverride(5, "XviD0064"), 17);
  EXPECT_EQ(ApplyEncoderOverride(5, "DivX503b1393"), 7);
  EXPECT_EQ(ApplyEncoderOverride(5, "div3"), 3);
  EXPECT_EQ(ApplyEncoderOverride(5, "Lavc XviD"), 11);  // FFmpeg's rows come first
  EXPECT_EQ(ApplyEncoderOverride(5, "xvid"), 5);        // case matters
  EXPECT_EQ(ApplyEncoderOverride(5, ""), 5);
  EXPECT_EQ(ApplyEncoderOverride(5, nullptr), 5);
}

// The codec text is looked up first and the second text can then override it, so "DX50" gives 7
// and becomes 17 with "XVID". With no usable text on either side the result is -1.
TEST(CodecIdFromNames, CodecTextFirstThenFallback) {
  EXPECT_EQ(CodecIdFromNames("DX50", "XVID"), 17);
  EXPECT_EQ(CodecIdFromNames("DX50", ""), 7);
  EXPECT_EQ(CodecIdFromNames("DX50", nullptr), 7);
  EXPECT_EQ(CodecIdFromNames(nullptr, nullptr), -1);
  EXPECT_EQ(CodecIdFromNames("", ""), -1);
  // The taken text is also the encoder text.
  EXPECT_EQ(CodecIdFromNames(nullptr, "DIVX Lavc"), 11);
}

// A Matroska case: the codec ID, the second text passed with it (an encoder text or a FourCC), and
// the expected number.
struct MatroskaCase {
  const char* id;
  const char* second;
  int expected;
};

// Extended IDs such as "A_AC3/BSID9" or "A_AAC/MPEG4/LC/SBR" give the same number as their base
// ID. Some video IDs take an encoder override from the second text, "V_MS/VFW/FOURCC" reads the
// second text as a FourCC, and other IDs fall back to the name table.
TEST(CodecIdFromMatroskaId, EveryTableAndItsUnknownValue) {
  const MatroskaCase cases[] = {
      // audio
      {"A_AC3", "", 258},
      {"A_AC3/BSID9", "", 258},
      {"A_DTS", "", 269},
      {"A_FLAC", "", 271},
      {"A_MPEG/L1", "", 271},
      {"A_MPEG/L2", "", 267},
      {"A_MPEG/L3", "", 261},
      {"A_MS/ACM", "", 263},
      {"A_PCM/INT/LIT", "", 266},
      {"A_REAL/COOK", "", 271},
      {"A_TTA1", "", 271},
      {"A_VORBIS", "", 264},
      {"A_WAVPACK4", "", 271},
      {"A_AAC", "", 265},
      {"A_AAC/MPEG4/LC/SBR", "", 265},
      {"A_OPUS", "", 257},
      // video
      {"V_MPEG1", "", 9},
      {"V_MPEG2", "", 10},
      {"V_MPEG4/ISO/AVC", "", 22},
      {"V_MPEG4/ISO/AP", "", 12},
      {"V_MPEG4/ISO/AP", "XviD", 17},
      {"V_MPEG4/ISO/ASP", "", 11},
      {"V_MPEG4/ISO/ASP", "Lavc52", 11},
      {"V_MPEG4/ISO/ASP", "XviD1.2", 17},
      {"V_MPEG4/ISO/SP", "", 5},
      {"V_MPEG4/ISO/SP", "DivX50", 7},
      {"V_MPEG4/MS/V3", "DIV3", 3},
      {"V_MS/VFW/FOURCC", "DX50", 7},
      {"V_MS/VFW/FOURCC", "", -1},  // the ID itself is looked up then
      {"V_QUICKTIME", "", 12},
      {"V_REAL/RV40", "", 20},
      {"V_REAL/RV30", "", 14},
      {"V_THEORA", "", 1},
      // subtitles
      {"S_TEXT/UTF8", "", 515},
      {"S_TEXT/SSA", "", 516},
      {"S_TEXT/ASS", "", 517},
      {"S_TEXT/USF", "", 518},
      {"S_IMAGE/BMP", "", 520},
      {"S_VOBSUB", "", 521},
      {"S_HDMV/PGS", "", 513},
      // not Matroska IDs: the ID is a codec name and its own encoder text
      {"XVID", "", 17},
      {"DIVX", "Lavc", 5},
      {"zz", "XVID", -1},
      // too short
      {"A", "", -1},
      {"", "", -1},
  };
  for (const MatroskaCase& c : cases)
    EXPECT_EQ(CodecIdFromMatroskaId(c.id, c.second), c.expected) << c.id << " / " << c.second;
  // A null ID gives -1 even when the second text alone would match.
  EXPECT_EQ(CodecIdFromMatroskaId(nullptr, "XVID"), -1);
}

// The codec text decides first and the encoder overrides it. Without a codec text, the Matroska ID
// and the encoder decide together. At the last step the encoder "XviD" is still set, yet the
// result is -1, so an encoder alone picks nothing.
TEST(GetCodecId, VideoUsesCodecThenEncoderElseMatroskaId) {
  pelm::TrackVideo video;
  video.codec = "DIVX";
  EXPECT_EQ(GetCodecId(video), 5);
  video.encoder = "Lavc59.37.100";
  EXPECT_EQ(GetCodecId(video), 11);
  video.codec.clear();
  video.encoder = "XviD";
  video.codecId = "V_MPEG4/ISO/ASP";
  EXPECT_EQ(GetCodecId(video), 17);
  video.codecId.clear();
  EXPECT_EQ(GetCodecId(video), -1);
}

// VBR mode turns 261 into 262 whether the 261 came from the Matroska ID or from the codec text
// "55". It leaves other numbers as they are.
TEST(GetCodecId, AudioModeVbrTurnsMp3Into262) {
  pelm::TrackAudio audio;
  audio.codecId = "A_MPEG/L3";
  EXPECT_EQ(GetCodecId(audio), 261);
  audio.mode = "VBR";
  EXPECT_EQ(GetCodecId(audio), 262);
  audio.codecId.clear();
  audio.codec = "55";
  EXPECT_EQ(GetCodecId(audio), 262);
  audio.mode.clear();
  EXPECT_EQ(GetCodecId(audio), 261);
  audio.codec = "2000";
  audio.mode = "VBR";
  EXPECT_EQ(GetCodecId(audio), 258);  // only MP3 has a VBR number
  // The Matroska ID wins over the codec text.
  audio.codecId = "A_VORBIS";
  EXPECT_EQ(GetCodecId(audio), 264);
}

// Subtitles are looked up by codecId only. A value that is not a Matroska ID, such as "tx3g", is
// matched against the name table without regard to case.
TEST(GetCodecId, SubtitleByMatroskaId) {
  pelm::TrackSubtitle subtitle;
  subtitle.codecId = "S_TEXT/UTF8";
  EXPECT_EQ(GetCodecId(subtitle), 515);
  subtitle.codecId = "tx3g";  // the media library's text codec names go to the name table
  EXPECT_EQ(GetCodecId(subtitle), 519);
  subtitle.codecId.clear();
  EXPECT_EQ(GetCodecId(subtitle), -1);
}

// Some numbers have their own name, and 0, 1, 257 and 513 have the generic names. Any number
// without a row, including -1 and 260, gets the not-recognised text.
TEST(CodecIdName, NamedValuesAndTheRest) {
  EXPECT_STREQ(CodecIdName(262), "MP3 VBR");
  EXPECT_STREQ(CodecIdName(0), "Undefined");
  EXPECT_STREQ(CodecIdName(1), "Unknown");
  EXPECT_STREQ(CodecIdName(257), "Unknown");
  EXPECT_STREQ(CodecIdName(513), "Unknown");
  EXPECT_STREQ(CodecIdName(20), "RV9/10(rv40)");
  EXPECT_STREQ(CodecIdName(259), "WMA (DivX Audio)");
  EXPECT_STREQ(CodecIdName(528), "XSUB");
  EXPECT_STREQ(CodecIdName(4), "Codec not recognized.");
  EXPECT_STREQ(CodecIdName(-1), "Codec not recognized.");
  EXPECT_STREQ(CodecIdName(260), "Codec not recognized.");
}

}  // namespace
