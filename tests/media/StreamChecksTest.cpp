/*
 * Exercises the stream checks on byte sequences that the tests build themselves: MPEG-4 user-data
 * texts behind 00 00 01 B2, the rate and note that AnalyseTimecodes derives from block timecodes,
 * and the H.264 walk that takes x264 settings from user-data SEI units and the sample aspect ratio
 * from an SPS to fill a track's display size. Cat, Text, WriteSps and WriteSei assemble the data,
 * Escaped adds emulation-prevention bytes, and LengthPrefixed gives the Matroska length-prefixed
 * form that CheckAvcSar converts back. The hostile cases feed truncated, oversized and uniform
 * data, and only require bounded, sane results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "KestroConfig.h"
#include "media/FileInfo.h"
#include "media/StreamChecks.h"

// The stream checks over hand-built data: MPEG-4 user-data texts, frame-interval
// statistics, and the H.264 SEI and sequence-parameter-set scan, hostile inputs included.

namespace {

using Bytes = std::vector<uint8_t>;

// The characters become bytes as they are, with no terminating zero.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Parts are appended in argument order, so each case reads left to right as the bytes lie in the
// stream.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// kUserData is the MPEG-4 user-data start code; kEnd is two zero bytes, which in these cases end a
// text as the start of a following start code would.
const Bytes kUserData = {0x00, 0x00, 0x01, 0xB2};
const Bytes kEnd = {0x00, 0x00};

// --- MPEG-4 user data -----------------------------------------------------------------

struct UserDataCase {
  const char* name;
  Bytes data;
  const char* text;
};

class UserData : public ::testing::TestWithParam<UserDataCase> {};

// The whole result is compared: per the cases, a repeated text appears once, and distinct texts
// are joined by one space in the order found.
TEST_P(UserData, Texts) { EXPECT_EQ(FindMpeg4UserData(GetParam().data), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UserData,
    ::testing::Values(
        UserDataCase{"SameTextTwiceOnce", Cat({kUserData, Text("XviD0046"), kEnd, kUserData, Text("XviD0046"), kEnd}),
                     "XviD0046"},
        UserDataCase{"TwoTextsInOrder", Cat({Bytes{1, 2}, kUserData, Text("DivX503b1393"), kEnd, kUserData,
                                             Text("DivX503b1393p"), kEnd}),
                     "DivX503b1393 DivX503b1393p"},
        UserDataCase{"LineFeedDrops", Cat({kUserData, Text("Lavc"), Bytes{0x0A}, kEnd}), ""},
        UserDataCase{"SingleZeroDrops", Cat({kUserData, Text("Lavc"), Bytes{0x00, 0x01, 0xB6}}), ""},
        UserDataCase{"DroppedThenKept", Cat({kUserData, Text("bad"), Bytes{0x0A}, kUserData, Text("good"), kEnd}),
                     "good"},
        UserDataCase{"RunsToTheEnd", Cat({Bytes{0x47}, kUserData, Text("XviD0050")}), "XviD0050"},
        UserDataCase{"StartCodeAtTheVeryEnd", Cat({Bytes{0x47}, kUserData, Text("Z")}), "Z"},
        UserDataCase{"NoStartCode", Text("XviD0046 plain"), ""},
        UserDataCase{"FourBytes", kUserData, ""},
        UserDataCase{"Empty", Bytes{}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The 5000-character text is cut to kUserDataTextLimit characters, and the scan still finds the
// text behind it and appends it after a space.
TEST(UserDataLimits, LongTextKeepsItsFirstCharacters) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(FindMpeg4UserData(Cat({kUserData, Text(longText), kEnd, kUserData, Text("next")})),
            std::string(kestro_config::kUserDataTextLimit, 'x') + " next");
}

// First-seen order is kept; the empty string and the second "a" add nothing.
TEST(UserDataLimits, AddUniqueTextIgnoresEmptyAndRepeats) {
  std::vector<std::string> texts;
  AddUniqueText(texts, "");
  AddUniqueText(texts, "a");
  AddUniqueText(texts, "b");
  AddUniqueText(texts, "a");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
}

// --- frame-interval statistics ---------------------------------------------------------

std::vector<int64_t> FromIntervals(const std::vector<int>& pattern, size_t count, int64_t start = 0) {
  std::vector<int64_t> t{start};
  // Each pattern step is in milliseconds, scaled by 1,000,000, so the timecodes are in
  // nanoseconds; pattern {40, 41} with count 4 gives 0, 40e6, 81e6, 121e6.
  for (size_t i = 0; t.size() < count; ++i) t.push_back(t.back() + int64_t{pattern[i % pattern.size()]} * 1'000'000);
  return t;
}

struct TimecodeCase {
  const char* name;
  std::vector<int64_t> timecodes;
  float headerRate;
  // The rate expected after the analysis: per the cases, 0 when unknown, -1 for variable and -2
  // for hybrid timing.
  float rate;
  const char* note;  // empty: no note
};

class Timecodes : public ::testing::TestWithParam<TimecodeCase> {};

TEST_P(Timecodes, RateAndNote) {
  const TimecodeCase& c = GetParam();
  pelm::TrackVideo video;
  video.rate = c.headerRate;
  std::vector<int64_t> t = c.timecodes;
  // The vector goes in by reference and is checked to be sorted afterwards, which the
  // UnsortedNegative case depends on.
  AnalyseTimecodes(t, video);
  // Even the all-equal and extreme cases must not leave an infinite or NaN rate.
  EXPECT_TRUE(std::isfinite(video.rate));
  EXPECT_FLOAT_EQ(video.rate, c.rate);
  if (std::string(c.note).empty()) {
    EXPECT_TRUE(video.notes.empty());
  } else {
    ASSERT_EQ(video.notes.size(), 1u);
    EXPECT_EQ(video.notes[0], c.note);
  }
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
}

// In the notes, avg is the span divided by the number of timecodes, not by the intervals: 50
// intervals of 40 ms and 50 of 41 ms span 4050 ms over 101 timecodes, 40.10.
INSTANTIATE_TEST_SUITE_P(
    Cases, Timecodes,
    ::testing::Values(
        TimecodeCase{"OneBlock", {5'000'000}, 25, 0, ""},
        TimecodeCase{"NoBlocks", {}, 25, 0, ""},
        // 1,000 blocks at 40 ms: fps = 1000 * 1000 / (39,960 + 40) = 25.
        TimecodeCase{"ConstantKeepsHeader", FromIntervals({40}, 1000), 23.976f, 23.976f,
                     "tcs(max=40,min=40,mod=40,avg=39.96,std=0.040,unq=1)"},
        TimecodeCase{"ConstantWithoutHeader", FromIntervals({40}, 1000), 0, 25,
                     "tcs(max=40,min=40,mod=40,avg=39.96,std=0.040,unq=1)"},
        TimecodeCase{"HeaderAbove1000", FromIntervals({40}, 1000), 5000, 25,
                     "tcs(max=40,min=40,mod=40,avg=39.96,std=0.040,unq=1)"},
        TimecodeCase{"Alternating40And41", FromIntervals({40, 41}, 101), 24.39f, 24.39f,
                     "tcs(max=41,min=40,mod=40,avg=40.10,std=0.641,unq=2)"},
        TimecodeCase{"Hybrid", FromIntervals({33, 34, 33, 34, 40, 50}, 61), 29.97f, -2,
                     "tcs(max=50,min=33,mod=33,avg=36.72,std=6.186,unq=4)"},
        TimecodeCase{"SevenValuesVariable", FromIntervals({30, 31, 32, 33, 34, 35, 36}, 71), 0, -1,
                     "tcs(max=36,min=30,mod=30,avg=32.54,std=2.053,unq=7)"},
        TimecodeCase{"SlideShow", FromIntervals({3000}, 5), 0, -1,
                     "tcs(max=3000,min=2000,mod=0,avg=2400.00,std=600.000,unq=0)"},
        // All blocks at one time: no span to divide by, the rate stays unknown.
        TimecodeCase{"AllEqual", std::vector<int64_t>(10, 7'000'000), 0, 0,
                     "tcs(max=0,min=0,mod=0,avg=0.00,std=0.000,unq=1)"},
        TimecodeCase{"UnsortedNegative", {80'000'000, -40'000'000, 40'000'000, 0}, 0, 25,
                     "tcs(max=40,min=40,mod=40,avg=30.00,std=10.000,unq=1)"},
        // Extreme timecodes: the span and the intervals stay finite and saturate.
        TimecodeCase{"ExtremeSpan", {INT64_MIN, 0, INT64_MAX}, 0, -1,
                     "tcs(max=2147483647,min=2000,mod=0,avg=1431655808.00,std=715827840.000,unq=0)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- H.264 ------------------------------------------------------------------------------

struct SpsShape {
  // Defaults give a baseline SPS (profile 66, picture order count type 2) with VUI and
  // aspect_ratio_idc 255, whose zero SAR counts as no ratio.
  unsigned profile = 66;
  bool scalingMatrix = false;
  unsigned pocType = 2;
  uint64_t pocCycle = 0;
  bool vui = true;
  bool aspectInfo = true;
  unsigned idc = 255;
  unsigned sarWidth = 0;
  unsigned sarHeight = 0;
  bool hrd = false;
};

// A whole SPS unit with start code, in the layout H.264 gives it.
void WriteSps(BitWriter& w, const SpsShape& s) {
  // NAL type 7, then profile_idc, the constraint-flag byte, level 30 and seq_parameter_set_id 0.
  w.StartUnit(7).Bits(s.profile, 8).Bits(0, 8).Bits(30, 8).Ue(0);
  // High profiles add chroma_format_idc 1, both bit depths, the transform-bypass flag and the
  // scaling-matrix flag, which a reader must all consume to stay aligned.
  if (s.profile >= 100) {
    w.Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(s.scalingMatrix, 1);
    if (s.scalingMatrix) {
      // List 0 present with deltas that must be read to stay in step; the rest absent.
      w.Bits(1, 1);
      for (int j = 0; j < 16; ++j) w.Ue(j % 2 ? 1 : 2);
      // The seven remaining list-present flags are zero.
      w.Bits(0, 7);
    }
  }
  // log2_max_frame_num_minus4 and then pic_order_cnt_type, which decides the fields that follow.
  w.Ue(0).Ue(s.pocType);
  if (s.pocType == 0) w.Ue(2);
  if (s.pocType == 1) {
    // Type 1 carries its flag, two offsets and the cycle length; at most 300 offsets are written,
    // so a cycle of 256 still has data behind it.
    w.Bits(0, 1).Ue(0).Ue(0).Ue(s.pocCycle);
    for (uint64_t i = 0; i < s.pocCycle && i < 300; ++i) w.Ue(3);
  }
  // One reference frame, 45 by 36 macroblocks (16 pixels each, so 720x576), frame_mbs_only and
  // direct_8x8 set, no cropping.
  w.Ue(1).Bits(0, 1).Ue(44).Ue(35).Bits(1, 1).Bits(1, 1).Bits(0, 1);
  w.Bits(s.vui, 1);
  if (s.vui) {
    w.Bits(s.aspectInfo, 1);
    if (s.aspectInfo) {
      w.Bits(s.idc, 8);
      // Only idc 255 carries an explicit 16-bit sar_width and sar_height.
      if (s.idc == 255) w.Bits(s.sarWidth, 16).Bits(s.sarHeight, 16);
    }
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1);            // overscan, signal type, chroma location
    // timing_info_present with num_units_in_tick 1, time_scale 50 and fixed_frame_rate set.
    w.Bits(1, 1).Bits(1, 32).Bits(50, 32).Bits(1, 1);  // timing
    w.Bits(s.hrd, 1);
    // One NAL HRD with a single CPB entry, the CBR flag and the four five-bit delay and length
    // fields (20 bits).
    if (s.hrd) w.Ue(0).Bits(0, 8).Ue(1000).Ue(1000).Bits(0, 1).Bits(0, 20);
    w.Bits(0, 1).Bits(s.hrd, 1).Bits(0, 1);  // vcl hrd, low delay, pic_struct
    // bitstream_restriction with its flags and five Exp-Golomb values.
    w.Bits(1, 1).Bits(1, 1).Ue(0).Ue(0).Ue(16).Ue(16).Ue(1).Ue(1);
  }
  w.Trailing();
}

// A user_data_unregistered SEI with a 16-byte UUID and the text plus its NUL.
void WriteSei(BitWriter& w, const std::string& text, unsigned type = 5) {
  // The payload is the 16-byte UUID, the text and its NUL.
  const size_t size = 16 + text.size() + 1;
  w.StartUnit(6).Bits(type, 8);
  // The payload size is written as 255 bytes for each full 255 and then the rest: 600 characters
  // give 617, written 255, 255, 107.
  for (size_t left = size; ; left -= 255) {
    if (left < 255) {
      w.Bits(left, 8);
      break;
    }
    w.Bits(255, 8);
  }
  w.Bytes(Bytes(16, 0xAB)).Bytes(Text(text)).Bits(0, 8).Trailing();
}

// A display size of 0 means unset; the tests expect it to stay 0 whenever no ratio is read.
void SetSize(pelm::TrackVideo& video, int width, int height, int displayWidth = 0, int displayHeight = 0) {
  video.width = width;
  video.height = height;
  video.displayWidth = displayWidth;
  video.displayHeight = displayHeight;
}

Bytes SpsBytes(const SpsShape& shape) {
  BitWriter w;
  WriteSps(w, shape);
  return w.Done();
}

// Drops the four-byte start code 00 00 00 01 so the unit can be length-prefixed.
Bytes WithoutStartCode(Bytes unit) { return Bytes(unit.begin() + 4, unit.end()); }

// A unit as an encoder stores it: an emulation-prevention byte 03 after every two
// zero bytes that a byte of 0 to 3 follows, so no start code appears inside it.
Bytes Escaped(const Bytes& unit) {
  Bytes out;
  int zeros = 0;
  for (uint8_t byte : unit) {
    // The counter restarts after an inserted byte, so 00 00 00 00 becomes 00 00 03 00 00.
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

TEST(AvcSar, ExtendedSarFillsTheDisplaySize) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  // SAR 64:45 keeps the width and scales the height: 576 * 45 / 64 = 405. The codec ID is not AVC,
  // so the data is walked as start-code units.
  CheckAvcSar("V_MPEG4/ISO/ASP", {}, SpsBytes({.sarWidth = 64, .sarHeight = 45}), video);
  EXPECT_EQ(video.displayWidth, 720);
  EXPECT_EQ(video.displayHeight, 405);
  EXPECT_TRUE(video.notes.empty());
}

TEST(AvcSar, UnspecifiedRatiosChangeNothing) {
  // Reserved idc 14, unspecified idc 0, an extended ratio with zero width, and SPS without aspect
  // info or without VUI all leave the display size unset.
  for (const SpsShape& shape : {SpsShape{.idc = 14}, SpsShape{.idc = 0}, SpsShape{.sarWidth = 0, .sarHeight = 1},
                                SpsShape{.aspectInfo = false}, SpsShape{.vui = false}}) {
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    CheckAvcSar("", {}, SpsBytes(shape), video);
    EXPECT_EQ(video.displayWidth, 0);
    EXPECT_EQ(video.displayHeight, 0);
  }
}

TEST(AvcSar, MismatchPrintsAndNotes) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576, 1024, 500);
  testing::internal::CaptureStdout();
  // SAR 1:1 gives height 576, which disagrees with the 500 already there: a line is printed, a
  // note added, and the existing display width stays.
  CheckAvcSar("", {}, SpsBytes({.idc = 1}), video);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tMISMATCH! 720x576 - 1024x500 sar(1x1)\n");
  EXPECT_EQ(video.notes, (std::vector<std::string>{"sar(1x1)"}));
  EXPECT_EQ(video.displayWidth, 1024);
}

TEST(AvcSar, MatchingDisplayHeightIsQuiet) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576, 1024, 576);
  // Width 1024 differs from 720 here, yet nothing is noted, so only the height is compared.
  CheckAvcSar("", {}, SpsBytes({.idc = 1}), video);
  EXPECT_TRUE(video.notes.empty());
}

TEST(AvcSar, TableRowsAndProfiles) {
  struct Row {
    SpsShape shape;
    int displayHeight;
  };
  // height 576 scaled by sar_height / sar_width of the row.
  for (const Row& row : {Row{{.idc = 2}, 576 * 11 / 12}, Row{{.idc = 13}, 576 * 99 / 160},
                         Row{{.profile = 100, .idc = 4}, 576 * 11 / 16},
                         Row{{.profile = 100, .scalingMatrix = true, .idc = 5}, 576 * 33 / 40},
                         Row{{.pocType = 0, .idc = 3}, 576 * 11 / 10},
                         Row{{.pocType = 1, .pocCycle = 255, .idc = 6}, 576 * 11 / 24},
                         Row{{.idc = 7, .hrd = true}, 576 * 11 / 20}}) {
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    CheckAvcSar("", {}, SpsBytes(row.shape), video);
    EXPECT_EQ(video.displayHeight, row.displayHeight) << row.shape.idc;
  }
}

TEST(AvcSar, PocCycleBeyondH264IsNotTrusted) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  // A cycle of 256 is more than H.264 allows, so the SPS gives no display size.
  CheckAvcSar("", {}, SpsBytes({.pocType = 1, .pocCycle = 256, .idc = 1}), video);
  EXPECT_EQ(video.displayHeight, 0);
}

TEST(AvcSar, SeiTextBecomesSettings) {
  BitWriter w;
  WriteSei(w, "x264 - core 164 - H.264/MPEG-4 AVC codec - options: cabac=1 ref=3 deblock=1:0:0");
  WriteSps(w, {.sarWidth = 64, .sarHeight = 45});
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  // The SEI comes before the SPS, and one walk reads both.
  CheckAvcSar("", {}, w.Done(), video);
  EXPECT_EQ(video.settings, "x264 - core 164 - H.264/MPEG-4 AVC codec - options: cabac=1 ref=3 deblock=1:0:0");
  EXPECT_EQ(video.displayHeight, 405);
}

// Text plus UUID and NUL is 617 bytes, so its size takes three bytes.
TEST(AvcSar, LongSeiSizeInSeveralBytes) {
  BitWriter w;
  const std::string text(600, 'o');
  WriteSei(w, text);
  pelm::TrackVideo video;
  CheckAvcSar("", {}, w.Done(), video);
  EXPECT_EQ(video.settings, text);
}

TEST(AvcSar, OtherSeiTypesGiveNoText) {
  BitWriter w;
  WriteSei(w, "not user data", 4);
  WriteSps(w, {.idc = 1});
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  CheckAvcSar("", {}, w.Done(), video);
  EXPECT_EQ(video.settings, "");
  // Payload type 4 is not user data, so no text is taken.
  EXPECT_EQ(video.displayHeight, 576);  // the walk went on past the SEI
}

TEST(AvcSar, ThreeByteStartCodesAndOtherUnitsEndTheWalk) {
  Bytes threeByte = SpsBytes({.idc = 1});
  // Dropping the first zero leaves a three-byte start code 00 00 01.
  threeByte.erase(threeByte.begin());
  // A PPS followed by an SPS behind a three-byte start code.
  BitWriter pps;
  pps.StartUnit(8).Bits(0xFF, 8);
  const Bytes afterPps = Cat({pps.Done(), threeByte});
  for (unsigned type : {1u, 5u, 12u, 14u}) {  // slices, filler, prefix unit
    BitWriter other;
    other.StartUnit(type).Bits(0xFF, 8);
    WriteSps(other, {.idc = 1});
    // The bare three-byte form, a PPS followed by it, and an SPS behind a slice, filler or prefix
    // unit must all leave the display size unset.
    for (const Bytes& data : {threeByte, afterPps, other.Done()}) {
      pelm::TrackVideo video;
      SetSize(video, 720, 576);
      CheckAvcSar("", {}, data, video);
      EXPECT_EQ(video.displayHeight, 0) << type;
    }
  }
}

TEST(AvcSar, ParameterSetsAndDelimitersArePassed) {
  // Units whose payload the walk does not read: it goes on at the next start code,
  // also behind trailing zero bytes.
  for (unsigned type : {8u, 9u, 13u, 15u}) {
    BitWriter w;
    // Two zero bytes follow the unit's end before the next start code.
    w.StartUnit(type).Bits(0xE8, 8).Bits(0x43, 8).Trailing().Bits(0, 16);
    WriteSei(w, "after the unit");
    BitWriter tail;
    tail.StartUnit(5).Bits(0x88, 8);
    WriteSei(tail, "behind the slice");
    const Bytes sps = SpsBytes({.idc = 1});
    // The SPS is escaped behind its start code; the SEI behind the slice in tail must not be
    // reached, so the settings stay "after the unit".
    const Bytes data = Cat({w.Done(), Bytes(sps.begin(), sps.begin() + 4), Escaped(WithoutStartCode(sps)), tail.Done()});
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    CheckAvcSar("", {}, data, video);
    EXPECT_EQ(video.settings, "after the unit") << type;
    EXPECT_EQ(video.displayHeight, 576) << type;
  }
}

// Length-prefixed data as Matroska stores it, with the prefix size in the codec
// private data (lengthSizeMinusOne in byte 4).
Bytes LengthPrefixed(const std::vector<Bytes>& units, unsigned prefix) {
  Bytes out;
  for (const Bytes& unit : units) {
    // The length is written big-endian in `prefix` bytes: a 3-byte unit with prefix 4 gives 00 00
    // 00 03; the cast keeps only the low bits of each shift.
    for (unsigned i = prefix; i-- > 0;) out.push_back(static_cast<uint8_t>(unit.size() >> (8 * i)));
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

TEST(AvcSar, MkvmergeFrameOrderGivesSettings) {
  // mkvmerge's first frame: SPS, PPS, SEI, IDR slice, length-prefixed. The SPS's
  // timing fields hold zero runs that only the escaping keeps from looking like a
  // start code; the escape bytes behind the aspect ratio do not change it.
  BitWriter pps;
  pps.StartUnit(8).Bits(0xCE, 8).Bits(0x38, 8).Bits(0x80, 8);
  BitWriter sei;
  WriteSei(sei, "x264 - core 164 - options: cabac=1 ref=3");
  BitWriter idr;
  idr.StartUnit(5).Bytes(Bytes(40, 0x88));
  const Bytes units[] = {Escaped(WithoutStartCode(SpsBytes({.sarWidth = 64, .sarHeight = 45}))),
                         WithoutStartCode(pps.Done()),
                         WithoutStartCode(sei.Done()), WithoutStartCode(idr.Done())};
  pelm::TrackVideo video;
  SetSize(video, 720, 576);
  // Byte 4, 0xFF, has low bits 3, so the lengths are four bytes.
  CheckAvcSar("V_MPEG4/ISO/AVC", Bytes{1, 100, 0, 30, 0xFF, 0xE1},
              LengthPrefixed({units[0], units[1], units[2], units[3]}, 4), video);
  EXPECT_EQ(video.settings, "x264 - core 164 - options: cabac=1 ref=3");
  EXPECT_EQ(video.displayHeight, 405);
}

TEST(AvcSar, AvcTracksAreConvertedForEachPrefixSize) {
  BitWriter sei;
  WriteSei(sei, "x264 settings");
  const Bytes units[] = {WithoutStartCode(sei.Done()), WithoutStartCode(SpsBytes({.sarWidth = 64, .sarHeight = 45}))};
  for (unsigned prefix = 1; prefix <= 4; ++prefix) {
    // The low two bits of byte 4 hold prefix - 1; the upper bits stay set.
    const Bytes config = {1, 100, 0, 30, static_cast<uint8_t>(0xFC | (prefix - 1)), 0xE1};
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    // The output never outgrows the input: frames behind the first make room for its
    // longer prefixes, as in any real capture.
    CheckAvcSar("V_MPEG4/ISO/AVC", config, LengthPrefixed({units[0], units[1], Bytes(20, 0x41)}, prefix), video);
    EXPECT_EQ(video.settings, "x264 settings") << prefix;
    EXPECT_EQ(video.displayHeight, 405) << prefix;
  }
}

TEST(AvcSar, ShortCodecPrivateSkipsAvcTracks) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  // Five bytes of codec private data are too few to hold byte 4, so the AVC track is skipped.
  CheckAvcSar("V_MPEG4/ISO/AVC", Bytes{1, 100, 0, 30, 0xFF},
              LengthPrefixed({WithoutStartCode(SpsBytes({.idc = 1}))}, 4), video);
  EXPECT_EQ(video.displayHeight, 0);
}

TEST(AvcSar, DataWithoutStartCodeGivesNothing) {
  pelm::TrackVideo video;
    SetSize(video, 720, 576);
  // The unit has only a three-byte start code, which this walk does not take as a unit start.
  CheckAvcSar("", {}, Bytes{0, 0, 1, 0x67, 1, 2, 3, 4, 5}, video);
  EXPECT_EQ(video.settings, "");
  EXPECT_EQ(video.displayHeight, 0);
}

// --- hostile input --------------------------------------------------------------------

TEST(AvcHostile, ConvertStopsAtTruncatedUnits) {
  // Exact-size vectors so that AddressSanitizer sees any read or write past them.
  const Bytes whole = LengthPrefixed({Bytes{0x65, 1, 2}}, 4);
  for (size_t cut = 0; cut <= whole.size() + 3; ++cut) {
    Bytes in = whole;
    in.insert(in.end(), {uint8_t{0}, uint8_t{0}, uint8_t{0x10}});
    // The appended 00 00 10 is a length prefix one byte short; every cut shorter than the seven
    // whole bytes must give 0.
    in.resize(std::min(in.size(), cut));
    Bytes out(in.size());
    const size_t written = ConvertNalLengthPrefixes(out, in, 4);
    EXPECT_LE(written, in.size());
    // Seven bytes in (four of length, three of unit) give seven out (00 00 00 01 and the unit);
    // the short prefix behind it adds nothing.
    EXPECT_EQ(written, cut >= whole.size() ? 7u : 0u) << cut;
  }
}

TEST(AvcHostile, ConvertKeepsToItsOutput) {
  const Bytes in = LengthPrefixed({Bytes{0x65, 1, 2}, Bytes{0x65, 4}}, 1);
  Bytes small(6);
  // With one-byte prefixes the input is 03 65 01 02 02 65 04, seven bytes.
  EXPECT_EQ(ConvertNalLengthPrefixes(small, in, 1), 0u);  // 00 00 00 01 and 3 bytes do not fit
  Bytes none;
  EXPECT_EQ(ConvertNalLengthPrefixes(none, in, 1), 0u);
  Bytes out(in.size());
  // Prefix sizes 5 and 0 are refused, as only 1 to 4 occur in the codec private data.
  EXPECT_EQ(ConvertNalLengthPrefixes(out, in, 5), 0u);
  EXPECT_EQ(ConvertNalLengthPrefixes(out, in, 0), 0u);
}

TEST(AvcHostile, ExpGolombPrefixesOf32AndMore) {
  Bytes zeros(16, 0x00);
  zeros.push_back(0xFF);
  BitReader reader(zeros);
  // 32 zeros, then 32 bits (all zero): 2^32 - 1, no overflow.
  EXPECT_EQ(ReadExpGolomb(reader), 0xFFFFFFFFull);
  Bytes ones = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader full(ones);
  EXPECT_EQ(ReadExpGolomb(full), 0xFFFFFFFFull + 0xFFFFFFFFull);
  BitReader empty(std::span<const uint8_t>{});
  EXPECT_EQ(ReadExpGolomb(empty), 0u);
  Bytes shortCode = {0x00, 0x01};  // 15 zeros, a 1 and no bits behind it
  BitReader cut(shortCode);
  EXPECT_EQ(ReadExpGolomb(cut), (1u << 15) - 1);
  // The reader reports that bits were missing behind the leading 1.
  EXPECT_TRUE(cut.Underrun());
}

TEST(AvcHostile, SpsOfZerosAndOnesEnds) {
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
    Bytes data = {0, 0, 0, 1, 0x67};
    // 4096 bytes of all zeros or all ones behind an SPS header must end without a note.
    data.resize(4096, fill);
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    CheckAvcSar("", {}, data, video);
    EXPECT_EQ(video.notes.size(), 0u);
  }
}

TEST(AvcHostile, SeiSizesPastTheEnd) {
  // Payload size 255 * 200 + 40 in a unit of a few bytes: the text is cut to the data.
  BitWriter w;
  w.StartUnit(6).Bits(5, 8);
  for (int i = 0; i < 200; ++i) w.Bits(255, 8);
  w.Bits(40, 8).Bytes(Bytes(16, 1)).Bytes(Text("cut short"));
  pelm::TrackVideo video;
  CheckAvcSar("", {}, w.Done(), video);
  EXPECT_EQ(video.settings, "cut shor");  // the last byte read ends the text
  // A size field of nothing but 0xFF bytes to the end.
  Bytes ffs = {0, 0, 0, 1, 0x06, 0x05};
  // A size field of nearly 100,000 0xFF bytes runs out of data before any size ends.
  ffs.resize(100000, 0xFF);
  pelm::TrackVideo other;
  CheckAvcSar("", {}, ffs, other);
  EXPECT_EQ(other.settings, "");
}

TEST(AvcHostile, TruncatedSpsAtEveryLength) {
  BitWriter w;
  WriteSps(w, {.profile = 100, .scalingMatrix = true, .sarWidth = 64, .sarHeight = 45, .hrd = true});
  const Bytes whole = w.Done();
  // Every prefix of a high-profile SPS with scaling matrix and HRD must give either nothing or the
  // full 405, never a value from a half-read unit.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
    pelm::TrackVideo video;
    SetSize(video, 720, 576);
    CheckAvcSar("", {}, part, video);
    EXPECT_TRUE(video.displayHeight == 0 || video.displayHeight == 405) << cut;
  }
}

}  // namespace
