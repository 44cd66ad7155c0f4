// The fingerprint engine on synthetic audio: band table, silence, feeding rules and
// the analysis of a pure tone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/Fingerprint.h"

namespace {

// Deleter so that a Context releases its engine through FingerprintFree when it goes out of scope.
struct ContextFree {
  void operator()(FingerprintContext* c) const { FingerprintFree(c); }
};
using Context = std::unique_ptr<FingerprintContext, ContextFree>;

// The pointer may be null when the format is refused, so callers check it before use.
Context Make(int rate, int channels) { return Context(FingerprintCreate(rate, channels)); }

// Interleaved 16-bit sine, the same in every channel.
std::vector<int16_t> Tone(double hz, int rate, int channels, double seconds, double amplitude = 0.5) {
  // The frame count is truncated, e.g. 0.1 s at 44100 Hz gives 4410 frames.
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    // An amplitude of 0.5 gives peaks of about 16384.
    const auto v = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate)));
    for (int c = 0; c < channels; ++c) out[i * channels + c] = v;
  }
  return out;
}

// Feeds in blocks as a decoder would; the last feed result.
int FeedAll(FingerprintContext* c, const std::vector<int16_t>& samples, int block = 4608) {
  // Starts at 1 so the loop runs. The loop stops early once a feed returns 0, which the tests take
  // to mean the buffer is full.
  int result = 1;
  for (size_t at = 0; at < samples.size() && result != 0; at += block) {
    // The last block may be shorter than the others.
    const int n = static_cast<int>(std::min<size_t>(block, samples.size() - at));
    result = FingerprintFeedShort(c, samples.data() + at, n);
  }
  return result;
}

// Reads the 6-bit line of one frame. For example, frame 5 starts 3 * (5 / 4) = 3 bytes in and,
// being case 1, joins the low 2 bits of the first byte with the high 4 bits of the second.
int DominantLine(const FingerprintData& d, int frame) {
  // Four six-bit values in three bytes.
  const uint8_t* p = &d[kFingerprintLinesOffset + 3 * (frame / 4)];
  switch (frame % 4) {
    case 0: return p[0] >> 2;
    case 1: return (p[0] & 3) << 4 | p[1] >> 4;
    case 2: return (p[1] & 15) << 2 | p[2] >> 6;
    default: return p[2] & 63;
  }
}

// Little-endian 16-bit value read as signed.
int Le16(const FingerprintData& d, size_t at) { return static_cast<int16_t>(d[at] | d[at + 1] << 8); }

}  // namespace

TEST(FingerprintBands, BarkBandsStartWhereTheServiceExpects) {
  const FingerprintBands bands = ComputeFingerprintBands();
  // 17 band starts over 4096 lines; the last band runs to the end, so its width is 4096 - 3227 =
  // 869.
  const int expected[] = {0, 107, 209, 304, 408, 522, 646, 784, 937, 1107, 1298, 1514, 1761, 2045, 2375, 2763, 3227};
  ASSERT_EQ(bands.count, 17);
  for (int b = 0; b < 17; ++b) EXPECT_EQ(bands.start[b], expected[b]) << b;
  EXPECT_EQ(bands.width[16], 4096 - 3227);
  EXPECT_EQ(bands.width[0], 107);
}

TEST(FingerprintFeed, CountMustBeWholeFrames) {
  Context c = Make(44100, 2);
  ASSERT_NE(c, nullptr);
  const int16_t samples[3] = {1000, 1000, 1000};
  // 3 samples are not a whole number of stereo frames, so the feed fails and nothing is stored.
  EXPECT_EQ(FingerprintFeedShort(c.get(), samples, 3), -1);
  EXPECT_EQ(FingerprintStoredSamples(c.get()), 0);
}

TEST(FingerprintFeed, StereoAt44100IsResampledTo8000) {
  Context c = Make(44100, 2);
  ASSERT_NE(c, nullptr);
  // 4410 frames are 0.1 s, which at 8000 Hz would be 800 samples.
  const auto tone = Tone(440, 44100, 2, 0.1);  // 4,410 frames
  EXPECT_EQ(FingerprintFeedShort(c.get(), tone.data(), static_cast<int>(tone.size())), 1);
  // The resampler holds back a filter's width; about 800 samples come out.
  EXPECT_NEAR(FingerprintStoredSamples(c.get()), 800, 40);
}

TEST(FingerprintFeed, SilenceIsNotStoredAndASingleStepIsSound) {
  Context c = Make(8000, 1);
  ASSERT_NE(c, nullptr);
  // 5 s of zeros: the feed succeeds but stores nothing.
  std::vector<int16_t> silence(8000 * 5, 0);
  EXPECT_EQ(FingerprintFeedShort(c.get(), silence.data(), static_cast<int>(silence.size())), 1);
  EXPECT_EQ(FingerprintStoredSamples(c.get()), 0);
  FingerprintData out{};
  EXPECT_EQ(FingerprintCalculate(c.get(), 12000, out), -1);  // nothing but silence

  // Feeding the same 5 s again with one non-zero first sample stores about 5 * 8000 = 40000
  // samples.
  silence[0] = 1;  // one 16-bit step is not silent: storing starts there
  FingerprintFeedShort(c.get(), silence.data(), static_cast<int>(silence.size()));
  EXPECT_NEAR(FingerprintStoredSamples(c.get()), 40000, 100);
}

TEST(FingerprintCalculate, RefusesShortSongsAndShortBuffers) {
  Context c = Make(8000, 1);
  ASSERT_NE(c, nullptr);
  // A second feed raises the total to 88,000 samples, so only the duration check is left to fail.
  FeedAll(c.get(), Tone(440, 8000, 1, 9.0));  // 72,000 samples: below the 80,000 needed
  FingerprintData out;
  out.fill(0xAB);
  EXPECT_EQ(FingerprintCalculate(c.get(), 12000, out), -1);
  FeedAll(c.get(), Tone(440, 8000, 1, 2.0));
  // 999 is refused and 1000 accepted.
  EXPECT_EQ(FingerprintCalculate(c.get(), 999, out), -1);  // song length below 10 s
  // A failed call leaves the output untouched.
  EXPECT_EQ(out[0], 0xAB) << "output written on failure";
  EXPECT_EQ(FingerprintCalculate(c.get(), 1000, out), 0);
}

TEST(FingerprintCalculate, PureToneGivesLine57InEveryFrame) {
  Context c = Make(44100, 2);
  ASSERT_NE(c, nullptr);
  // 101 s of 44100 Hz stereo is more than the buffer holds, so the last feed reports it full.
  EXPECT_EQ(FeedAll(c.get(), Tone(440, 44100, 2, 101)), 0);  // full
  EXPECT_EQ(FingerprintStoredSamples(c.get()), kFingerprintBufferSamples);
  FingerprintData out{};
  ASSERT_EQ(FingerprintCalculate(c.get(), 24000, out), 0);
  EXPECT_EQ(Le16(out, 0), 0);
  // Bytes 0-1 are zero and bytes 2-5 hold the given duration as a little-endian 32-bit value.
  EXPECT_EQ(out[2] | out[3] << 8 | out[4] << 16 | out[5] << 24, 24000);
  for (int f = 0; f < kFingerprintFrames; ++f) EXPECT_EQ(DominantLine(out, f), 57) << f;
  EXPECT_EQ(DominantLine(out, 87), 0);
  // The average line is 100 times the line, here 57 * 100.
  EXPECT_EQ(Le16(out, kFingerprintAverageLineOffset), 5700);
  const int fit = Le16(out, kFingerprintAverageFitOffset);
  EXPECT_GE(fit, 0);
  EXPECT_LE(fit, 3000);
}

TEST(FingerprintCalculate, LeadingSilenceChangesNothing) {
  // The second context first gets 5 s of silence. Silence before the first sound is not stored, so
  // both fingerprints must be equal.
  const auto tone = Tone(440, 22050, 1, 101);
  Context plain = Make(22050, 1);
  Context late = Make(22050, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(late, nullptr);
  FeedAll(plain.get(), tone);
  std::vector<int16_t> silent(22050 * 5, 0);
  FeedAll(late.get(), silent);
  FeedAll(late.get(), tone);
  FingerprintData a{}, b{};
  ASSERT_EQ(FingerprintCalculate(plain.get(), 12000, a), 0);
  ASSERT_EQ(FingerprintCalculate(late.get(), 12000, b), 0);
  EXPECT_EQ(a, b);
}

TEST(FingerprintCalculate, FlatBandsGetTheTopLevel) {
  // A buffer of one non-zero sample and then zeros: every frame after the first is
  // all zeros, so each band's dB values are equal and its fit is 1.0: level 3.
  Context c = Make(8000, 1);
  ASSERT_NE(c, nullptr);
  // 101 s at 8000 Hz, enough to fill the buffer.
  std::vector<int16_t> samples(8000 * 101, 0);
  samples[0] = 1000;
  FeedAll(c.get(), samples);
  FingerprintData out{};
  ASSERT_EQ(FingerprintCalculate(c.get(), 12000, out), 0);
  for (int f = 1; f < kFingerprintFrames; ++f) {
    // Each frame has four level bytes, and all of them must be 0xFF.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[kFingerprintLevelsOffset + 4 * f + k], 0xFF) << f;
  }
}

TEST(FingerprintCreate, RefusesImpossibleFormats) {
  // A zero sample rate or zero channels gives no context.
  EXPECT_EQ(FingerprintCreate(0, 2), nullptr);
  EXPECT_EQ(FingerprintCreate(44100, 0), nullptr);
  // The same size as the decoder glue returns for a good fingerprint.
  EXPECT_EQ(FingerprintGetSize(), 424);
}
