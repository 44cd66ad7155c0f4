// The split-radix transform against a plain DFT computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/Fft.h"
#include "audio/Fingerprint.h"

namespace {

// Fixed pseudo-random values in [-1, 1) from a 32-bit linear congruential generator.
std::vector<float> Noise(int count, uint32_t seed) {
  std::vector<float> out(count);
  uint32_t state = seed;
  for (float& v : out) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<double>(state >> 8) / (1 << 23) - 1.0);
  }
  return out;
}

// X[k] = sum over j of x[j] * exp(-2*pi*i*j*k/n), each angle reduced to j*k mod n first.
void NaiveDft(const std::vector<float>& re, const std::vector<float>& im, std::vector<double>& outRe,
              std::vector<double>& outIm) {
  const int n = static_cast<int>(re.size());
  std::vector<double> c(n), s(n);
  for (int t = 0; t < n; ++t) {
    c[t] = std::cos(2.0 * M_PI * t / n);
    s[t] = std::sin(2.0 * M_PI * t / n);
  }
  outRe.assign(n, 0.0);
  outIm.assign(n, 0.0);
  for (int k = 0; k < n; ++k) {
    double sr = 0, si = 0;
    for (int j = 0; j < n; ++j) {
      const int t = static_cast<int>((static_cast<int64_t>(j) * k) % n);
      // (a + bi)(cos - i sin)
      sr += re[j] * c[t] + im[j] * s[t];
      si += im[j] * c[t] - re[j] * s[t];
    }
    outRe[k] = sr;
    outIm[k] = si;
  }
}

// The largest difference from the plain DFT, and the bound it must stay under: a few
// single-precision rounding steps per stage on values of the size of the input's norm.
void Compare(int n, uint32_t seed) {
  SCOPED_TRACE(n);
  std::vector<float> re = Noise(n, seed), im = Noise(n, seed + 1);
  std::vector<double> wantRe, wantIm;
  NaiveDft(re, im, wantRe, wantIm);
  double norm = 0;
  for (int j = 0; j < n; ++j) norm += double{re[j]} * re[j] + double{im[j]} * im[j];
  norm = std::sqrt(norm);

  SplitRadixFft fft(n);
  ASSERT_EQ(fft.Size(), n);
  fft.Forward(re.data(), im.data());

  const int stages = std::max(1, static_cast<int>(std::lround(std::log2(n))));
  const double tolerance = 4.0 * FLT_EPSILON * stages * norm;
  double worst = 0;
  for (int k = 0; k < n; ++k) {
    worst = std::max(worst, std::abs(re[k] - wantRe[k]));
    worst = std::max(worst, std::abs(im[k] - wantIm[k]));
  }
  EXPECT_LE(worst, tolerance) << "norm " << norm;
}

TEST(SplitRadixFft, MatchesPlainDftForSmallSizes) {
  for (int n = 1; n <= 256; n *= 2) Compare(n, 12345u + static_cast<uint32_t>(n));
}

TEST(SplitRadixFft, MatchesPlainDftAtTheFingerprintFrameSize) { Compare(kFingerprintFrameSize, 777u); }

TEST(SplitRadixFft, TransformsTwiceWithTheSameResult) {
  // The scratch buffers are reused: a second transform of the same input gives the same output.
  const int n = 64;
  SplitRadixFft fft(n);
  std::vector<float> re1 = Noise(n, 5), im1 = Noise(n, 6);
  std::vector<float> re2 = re1, im2 = im1;
  fft.Forward(re1.data(), im1.data());
  fft.Forward(re2.data(), im2.data());
  EXPECT_EQ(re1, re2);
  EXPECT_EQ(im1, im2);
}

}  // namespace
