/*
 * Checks that Rational::Reduce gives lowest terms and maps a zero denominator to 0/0, that extreme
 * int64 pairs reduce and convert without trapping, and that Scale rounds to the nearest value and
 * clamps. Also checks that OggTrack starts with a zeroed 56-byte header, pads shorter headers to
 * that size, and sets its granule fields from the two ResetGranule flags.
 */
#include "ogg/Rational.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ogg/OggTrack.h"

namespace {

// The int64 extremes probe overflow in Reduce and Scale, where a naive negation or product would
// wrap.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(Rational, ReduceGivesLowestTerms) {
  struct Case {
    int64_t n, d, rn, rd;
  };
  // A zero denominator yields 0/0 whatever the numerator, while a zero numerator yields 0/1.
  const Case cases[] = {
      {10000000, 400000, 25, 1},
      {480000000000, 10000000, 48000, 1},
      {10000000, 333667, 10000000, 333667},
      {10000000, 417083, 10000000, 417083},
      {5, 0, 0, 0},
      {0, 7, 0, 1},
      {9, 9, 1, 1},
      {12, 18, 2, 3},
      {35, 49, 5, 7},
      {kMax, 1, kMax, 1},
  };
  for (const Case& c : cases) {
    const Rational r = Rational::Reduce(c.n, c.d);
    EXPECT_EQ(r.numerator, c.rn) << c.n << "/" << c.d;
    EXPECT_EQ(r.denominator, c.rd) << c.n << "/" << c.d;
  }
  const Rational ntsc = Rational::Reduce(10000000, 333667);
  EXPECT_NEAR(ntsc.ToDouble(), 29.97, 0.001);
  // 10000000/333667 is about 29.97, and ToInteger rounds it to 30 rather than truncating to 29.
  EXPECT_EQ(ntsc.ToInteger(), 30);
}

TEST(Rational, HostileValuesNeitherTrapNorDivideByZero) {
  // Header fields are outside input: every pair must reduce without overflow (the
  // sanitizer build traps on one) and every result must convert without dividing by 0.
  const int64_t values[] = {kMin, kMin + 1, -1, 1, 2, 3, kMax};
  for (int64_t n : values) {
    for (int64_t d : values) {
      const Rational r = Rational::Reduce(n, d);
      (void)r.ToDouble();
      (void)r.Scale(kMax);
      (void)r.Scale(kMin);
      if (r.denominator == 0) {
        EXPECT_EQ(r.ToInteger(), 0) << n << "/" << d;
      }
    }
  }
  const Rational zero = Rational::Reduce(1, 0);
  EXPECT_EQ(zero.ToInteger(), 0);
  EXPECT_EQ(zero.ToDouble(), 0);
  EXPECT_EQ(Rational(0, 1).Scale(kMax), 0);
  EXPECT_EQ(Rational(1, kMax).Scale(kMax), kMax);  // 128-bit product, clamped
  EXPECT_EQ(Rational(kMax, kMax).ToInteger(), 1);
}

TEST(Rational, ScaleRoundsToTheNearest) {
  // Scale divides its argument by the ratio: 1000000/25 is 40000, 1024000000/48000 is about
  // 21333.3 and rounds to 21333, and 5/3 is about 1.67 and rounds to 2.
  EXPECT_EQ(Rational(25).Scale(1000000), 40000);
  EXPECT_EQ(Rational(48000).Scale(int64_t{1000000} * 1024), 21333);
  EXPECT_EQ(Rational(3).Scale(5), 2);
  EXPECT_EQ(Rational(2).Scale(1), 1);  // halves upward
  // 30000000 * 333667 / 10000000 is exactly 1001001.
  EXPECT_EQ(Rational(10000000, 333667).Scale(int64_t{1000000} * 30), 1001001);
}

TEST(OggTrack, DefaultsHeaderAndGranuleResets) {
  OggTrack track(7);
  EXPECT_EQ(track.serialNumber, 7);
  EXPECT_EQ(track.kindFlags, 0u);
  EXPECT_EQ(track.rate.numerator, 0);
  EXPECT_EQ(track.rate.denominator, 1);
  EXPECT_EQ(track.duration, 0);
  EXPECT_TRUE(track.granuleIsEnd);
  EXPECT_EQ(track.header, std::vector<uint8_t>(56, 0));

  std::vector<uint8_t> bytes(200, 0xAB);
  // A 40-byte header fills the first 40 bytes and leaves the rest of the 56 as zeros.
  track.SetHeader(40, bytes.data());
  ASSERT_EQ(track.header.size(), 56u);
  EXPECT_EQ(track.header[39], 0xAB);
  EXPECT_EQ(std::vector<uint8_t>(track.header.begin() + 40, track.header.end()), std::vector<uint8_t>(16, 0));
  track.SetHeader(200, bytes.data());
  EXPECT_EQ(track.header, bytes);
  track.SetHeader(0, nullptr);
  EXPECT_EQ(track.header, std::vector<uint8_t>(56, 0));

  struct Case {
    bool startAtMinusOne, ends;
    int64_t granule, offset;
  };
  // The granule and its offset are nonzero only when both flags agree: both true gives -1 and +1,
  // both false gives 1 and -1.
  for (const Case& c : {Case{false, true, 0, 0}, Case{true, true, -1, 1}, Case{true, false, 0, 0},
                        Case{false, false, 1, -1}}) {
    track.ResetGranule(c.startAtMinusOne, c.ends);
    EXPECT_EQ(track.granule, c.granule);
    EXPECT_EQ(track.granuleOffset, c.offset);
    EXPECT_EQ(track.granuleIsEnd, c.ends);
  }
}

}  // namespace
