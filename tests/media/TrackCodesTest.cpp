/*
 * Checks the lookups in TrackCodes.h against fixed tables. They cover frame sizes to aspect ratio
 * ids, channel counts to layout ids, and a video track's sizes, ratio and rate to an id and flag
 * bits. They also cover a track's size or bit rate and duration to kbit/s, and the names given to
 * ids and subtitle codec numbers. Each failure prints the input that caused it.
 */
#include <gtest/gtest.h>

#include "media/FileInfo.h"
#include "media/TrackCodes.h"

namespace {

TEST(GetAspectRatioId, ListedSizesOnly) {
  struct Case {
    int w, h, id;
  };
  // The id is not the reduced ratio alone: 4x3 gives 10 but 720x576 and 720x480 give 200, and
  // 1920x1088 gives 20 like 1920x1080; 0x0 and 3x4 fall to 200.
  const Case cases[] = {
      {640, 480, 10},  {640, 360, 20},  {640, 400, 200}, {1920, 1088, 20}, {1920, 1080, 20},
      {1920, 800, 200}, {4, 3, 10},     {3, 4, 200},     {16, 9, 20},      {352, 240, 10},
      {352, 288, 10},  {512, 368, 10},  {704, 396, 20},  {720, 400, 20},   {720, 576, 200},
      {720, 480, 200}, {0, 0, 200},
  };
  for (const Case& c : cases) EXPECT_EQ(GetAspectRatioId(c.w, c.h), c.id) << c.w << "x" << c.h;
}

TEST(GetChannelId, CountsToLayouts) {
  // Indexed by channel count: counts 5 and 6 both give 40, and counts 0, 3 and 9 give 200, as do
  // negative and large counts.
  const int expected[] = {200, 10, 20, 200, 30, 40, 40, 50, 60, 200};
  for (int count = 0; count < 10; ++count) EXPECT_EQ(GetChannelId(count), expected[count]) << count;
  EXPECT_EQ(GetChannelId(-1), 200);
  EXPECT_EQ(GetChannelId(1000), 200);
}

struct VideoCase {
  int w, h, dw, dh;
  float ar, rate;
  int aspectId, flags;
};

TEST(GetVideoFlags, ShapesAspectRatiosAndRates) {
  // In these rows bit 1 marks anamorphic and bit 4 a rate below 1. For 720x480 with ratio 1.3333,
  // the corrected width is 480 × 1.3333 = 639.98, kept as 639; that differs from 720, and 639x480
  // is not listed.
  const VideoCase cases[] = {
      // display size of another shape: anamorphic, id from the display size
      {720, 576, 1024, 576, 0, 25, 20, 1},
      // neither display size nor ratio
      {704, 400, 0, 0, 0, 25, 20, 0},
      // the ratio corrects the width to 639: anamorphic, and 639x480 is not listed
      {720, 480, 0, 0, 1.3333f, 25, 200, 1},
      // display size of the same shape: not anamorphic, id from the display size
      {1280, 720, 640, 360, 0, 25, 20, 0},
      // ... with a ratio that corrects the width to 1279: anamorphic, id still 20
      {1280, 720, 640, 360, 1.7777f, 25, 20, 1},
      // variable, hybrid and unknown rates
      {640, 480, 0, 0, 0, -1, 10, 4},
      {640, 480, 0, 0, 0, -2, 10, 4},
      {640, 480, 0, 0, 0, 0, 10, 4},
      {640, 480, 0, 0, 0, 0.99f, 10, 4},
      {640, 480, 0, 0, 0, 1, 10, 0},
      // zero heights: no shape to compare, no crash
      {640, 480, 640, 0, 0, 25, 10, 0},
      {640, 0, 640, 360, 0, 25, 20, 0},
      {640, 0, 0, 0, 1.5f, 25, 200, 1},  // corrected width 0 differs from 640
      {0, 0, 0, 0, 0, 25, 200, 0},
  };
  for (const VideoCase& c : cases) {
    pelm::TrackVideo track;
    track.width = c.w;
    track.height = c.h;
    track.displayWidth = c.dw;
    track.displayHeight = c.dh;
    track.aspectRatio = c.ar;
    track.rate = c.rate;
    // Starting the id at -5 means every row shows the id is written, even when it is 200.
    int id = -5;
    // Flags start at 0, so each expected value is exactly the bits the call sets.
    int flags = 0;
    GetVideoFlags(track, id, flags);
    EXPECT_EQ(id, c.aspectId) << c.w << "x" << c.h << " shown " << c.dw << "x" << c.dh << " ar " << c.ar;
    EXPECT_EQ(flags, c.flags) << c.w << "x" << c.h << " shown " << c.dw << "x" << c.dh << " ar " << c.ar;
  }
}

TEST(GetVideoFlags, OnlySetsBits) {
  pelm::TrackVideo track;
  track.width = 640;
  track.height = 480;
  track.rate = 25;
  int id = 0;
  // The call only ORs bits in: the preset 0x100 survives, and a listed 640x480 at rate 25 adds
  // nothing.
  int flags = 0x100;
  GetVideoFlags(track, id, flags);
  EXPECT_EQ(flags, 0x100);
}

TEST(GetTrackBitrate, WholeKbitBeforeTheDivision) {
  pelm::TrackAudio track;
  float kbps = -1;
  int64_t size = -1;
  track.size = 1000000;
  track.duration = 10;
  // The size is turned into whole kbit before dividing: 1,000,000 bytes are 8,000 kbit, and over
  // 10 s that gives 800. The size is written back unchanged.
  GetTrackBitrate(track, kbps, size, 99);
  EXPECT_FLOAT_EQ(kbps, 800);
  EXPECT_EQ(size, 1000000);

  track.size = 1000124;  // 8000.992 kbit count as 8000
  GetTrackBitrate(track, kbps, size, 99);
  EXPECT_FLOAT_EQ(kbps, 800);

  track.duration = 0;  // the file's duration then
  // With a track duration of 0, the last argument is used instead: 8,000 kbit over 20 s gives 400.
  GetTrackBitrate(track, kbps, size, 20);
  EXPECT_FLOAT_EQ(kbps, 400);

  track.size = 3000;  // 24 kbit over 7 s is a floating division
  track.duration = 7;
  GetTrackBitrate(track, kbps, size, 0);
  EXPECT_FLOAT_EQ(kbps, 24.0f / 7);
}

TEST(GetTrackBitrate, FromTheBitRateWithoutASize) {
  pelm::TrackVideo track;
  float kbps = -1;
  int64_t size = -1;
  track.bitrate = 128000;
  // Without a size, kbit/s is the bit rate over 1,000 and the size written back is 0.
  GetTrackBitrate(track, kbps, size, 0);
  EXPECT_FLOAT_EQ(kbps, 128);
  EXPECT_EQ(size, 0);
  track.bitrate = 64500;  // not rounded to whole kbit
  GetTrackBitrate(track, kbps, size, 0);
  EXPECT_FLOAT_EQ(kbps, 64.5f);
}

TEST(GetTrackBitrate, NoPlayingTimeGivesZeroNotInfinity) {
  pelm::TrackAudio track;
  track.size = 5000;
  float kbps = -1;
  int64_t size = 0;
  // With both durations 0, the answer is 0, not the result of dividing by zero.
  GetTrackBitrate(track, kbps, size, 0);
  EXPECT_EQ(kbps, 0);
  EXPECT_EQ(size, 5000);
}

TEST(CodeNames, AspectChannelAndSubtitleKinds) {
  EXPECT_STREQ(AspectRatioIdName(10), "4:3");
  EXPECT_STREQ(AspectRatioIdName(70), "2.35:1");
  EXPECT_STREQ(AspectRatioIdName(100), "Other");
  EXPECT_STREQ(AspectRatioIdName(200), "Unknown (aka not common)");
  EXPECT_STREQ(ChannelIdName(40), "5.1 Surround");
  EXPECT_STREQ(ChannelIdName(100), "Other");
  EXPECT_STREQ(ChannelIdName(200), "Unknown");
  struct Case {
    int codec;
    const char* name;
  };
  // Codecs outside the listed ones, such as -1 and 261, are named "hard", like 514, 522, 527 and
  // 529.
  const Case kinds[] = {{513, "unknown"},    {514, "hard"},       {515, "plain soft"},
                        {516, "styled soft"}, {518, "styled soft"}, {519, "styled soft"},
                        {520, "image soft"},  {521, "image soft"},  {522, "hard"},
                        {527, "hard"},        {528, "image soft"},  {529, "hard"},
                        {-1, "hard"},         {261, "hard"}};
  for (const Case& c : kinds) EXPECT_STREQ(SubtitleTypeName(c.codec), c.name) << c.codec;
}

}  // namespace
