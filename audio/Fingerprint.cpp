/*
 * Turns one song's decoded samples into the 424-byte fingerprint. FingerprintCreate builds a
 * context with the half window, the band table and an open resampler. The feed functions drop
 * leading silence, average the channels into mono chunks and resample them into the 800,000-sample
 * buffer until it is full. FingerprintCalculate windows and transforms 87 frames of that buffer,
 * grades every band's spectral shape into a two-bit level and maps each frame's strongest bin to a
 * six-bit line index. It writes these into the context's result and copies that out;
 * FingerprintFree closes the resampler and deletes the context.
 */
#include "audio/Fingerprint.h"

#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "audio/Fft.h"
#include "audio/FingerprintTables.h"
#include "platform/ByteOrder.h"

namespace {

// The window is symmetric, so only its first half is stored, and only the spectrum's first 4,096
// bins are read.
constexpr int kHalfFrame = kFingerprintFrameSize / 2;
// Mono frames mixed per resampler pass; also the size of the mix array.
constexpr int kMixFrames = 2048;
// At least 10 seconds must have been stored for an analysis.
constexpr int kMinimumStoredSamples = 80000;
// Song lengths are in hundredths of a second, so this is 10 seconds.
constexpr int32_t kMinimumSongLength = 1000;
// The smallest magnitude that is not silence: one step of 16-bit audio.
constexpr float kSilence = 3.0517578124e-05f;
// 32767 maps to 1.0; -32768 maps to slightly below -1.0.
constexpr float kShortScale = 1.0f / 32767.0f;

void PutLe16(uint8_t* p, int16_t value) { StoreLittle16(p, static_cast<uint16_t>(value)); }

void PutLe32(uint8_t* p, int32_t value) { StoreLittle32(p, static_cast<uint32_t>(value)); }

// Nearest integer, ties to even, saturated to int16.
int16_t RoundToInt16(double value) {
  const double r = std::nearbyint(value);
  // Written as a negated test so that a NaN also saturates to -32768.
  if (!(r >= -32768.0)) return -32768;
  if (r > 32767.0) return 32767;
  return static_cast<int16_t>(r);
}

}  // namespace

struct FingerprintContext {
  // The first half of the square root of a Hann window over 8,192 points; Calculate mirrors it
  // onto the second half.
  float window[kHalfFrame];
  FingerprintBands bands;
  int channels = 0;
  int sampleRate = 0;
  // calloc: the 3 MB of zeros come from fresh pages instead of a memset.
  std::unique_ptr<float, decltype(&std::free)> samples{nullptr, &std::free};
  float mix[kMixFrames];
  // Stays 0 until a frame with sound arrives; until then whole frames are dropped.
  int started = 0;
  float factor = 0;
  void* resampler = nullptr;
  // Samples written to the buffer so far, which is also where the next write begins.
  int total = 0;
  FingerprintData result{};
};

// Each bin j has the centre frequency f = 0.9766 * j + 0.5 Hz, which is mapped to a Bark value z
// with corrections below 2 and above 20.1. A band starts wherever the truncated z, capped at 16,
// differs from the running band number. That number rises by one per bin, so a jump of two opens
// bands on consecutive bins. For example, bin 0 gives z of about -0.145, which truncates to 0, so
// band 0 starts at bin 0.
FingerprintBands ComputeFingerprintBands() {
  FingerprintBands bands{};
  int band = 0;
  bands.start[0] = 0;
  bands.count = 1;
  for (int j = 0; j < kHalfFrame; ++j) {
    const float f = (8000.0f * static_cast<float>(j) + 4096.0f) / 8192.0f;
    float z = 26.81f * f / (1960.0f + f) - 0.53f;
    if (z < 2.0f) {
      z = z + (2.0f - z) * 0.15f;
    } else if (z > 20.1f) {
      z = z + (z - 20.1f) * 0.22f;
    }
    const int value = std::min(static_cast<int>(z), 16);
    if (value != band && bands.count < kFingerprintBands) {
      ++band;
      bands.start[bands.count++] = j;
    }
  }
  // The last band runs to bin 4095.
  for (int b = 0; b < bands.count; ++b) {
    const int end = b + 1 < bands.count ? bands.start[b + 1] : kHalfFrame;
    bands.width[b] = end - bands.start[b];
  }
  return bands;
}

FingerprintContext* FingerprintCreate(int sampleRate, int channels) {
  if (sampleRate <= 0 || channels <= 0) return nullptr;
  // The unique_ptr frees the context and its buffer on every early return.
  std::unique_ptr<FingerprintContext> context(new (std::nothrow) FingerprintContext);
  if (!context) return nullptr;
  // The zeros make the part beyond `total` read as silence, so Calculate on a partly filled buffer
  // analyses silent frames.
  context->samples.reset(static_cast<float*>(std::calloc(kFingerprintBufferSamples, sizeof(float))));
  if (!context->samples) return nullptr;
  for (int i = 0; i < kHalfFrame; ++i) {
    context->window[i] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(i * 2.0 * M_PI / kFingerprintFrameSize)));
  }
  context->bands = ComputeFingerprintBands();
  context->channels = channels;
  context->sampleRate = sampleRate;
  // The same single-precision factor goes to open and to every process call: the
  // resampler refuses a factor outside the range it was opened with.
  context->factor = static_cast<float>(kFingerprintRate) / static_cast<float>(sampleRate);
  context->resampler = resample_open(0, context->factor, context->factor);
  if (context->resampler == nullptr) return nullptr;
  return context.release();
}

int FingerprintFeedFloat(FingerprintContext* context, const float* samples, int count) {
  if (context == nullptr || count < 0) return -1;
  const int channels = context->channels;
  if (count % channels != 0) return -1;
  int frames = count / channels;
  const float* frame = samples;
  // A call that holds only silence returns 1 and leaves `started` at 0, so the next call goes on
  // skipping.
  if (!context->started) {
    while (frames > 0) {
      bool sound = false;
      for (int c = 0; c < channels && !sound; ++c) sound = std::fabs(frame[c]) >= kSilence;
      if (sound) break;
      frame += channels;
      --frames;
    }
    if (frames == 0) return 1;
    context->started = 1;
  }
  // Once the buffer is full, every further call returns 0 and does nothing.
  if (context->total >= kFingerprintBufferSamples) return 0;
  while (frames > 0) {
    const int chunk = std::min(frames, kMixFrames);
    for (int i = 0; i < chunk; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += frame[i * channels + c];
      // For example, at 44,100 Hz the factor is about 0.1814, so a full chunk of 2,048 frames
      // yields about 371 samples.
      context->mix[i] = sum / static_cast<float>(channels);
    }
    int offset = 0;
    while (offset < chunk) {
      int used = 0;
      const int space = kFingerprintBufferSamples - context->total;
      const int written =
          resample_process(context->resampler, context->factor, context->mix + offset, chunk - offset, 0, &used,
                           context->samples.get() + context->total, space);
      // A failed call takes nothing; calling again would never end.
      if (written < 0 || used < 0 || used > chunk - offset) return -1;
      // Clamping to `space` keeps `total` inside the buffer.
      context->total += std::min(written, space);
      if (context->total >= kFingerprintBufferSamples) return 0;
      // With no input taken and no output made, the loop would spin forever.
      if (used == 0 && written == 0) return -1;
      offset += used;
    }
    frame += chunk * channels;
    frames -= chunk;
  }
  return 1;
}

int FingerprintFeedShort(FingerprintContext* context, const int16_t* samples, int count) {
  if (count < 0) return -1;
  // The extra element keeps the allocation non-empty when `count` is 0.
  std::unique_ptr<float[]> converted(new (std::nothrow) float[static_cast<size_t>(count) + 1]);
  if (!converted) return 0;
  for (int i = 0; i < count; ++i) converted[i] = static_cast<float>(samples[i]) * kShortScale;
  return FingerprintFeedFloat(context, converted.get(), count);
}

int FingerprintGetSize() { return static_cast<int>(kFingerprintDataSize); }

// A null context reads as nothing stored.
int FingerprintStoredSamples(const FingerprintContext* context) { return context != nullptr ? context->total : 0; }

namespace {

// The square root of the absolute correlation of a band's dB values with their index.
float BandFit(const float* db, int n) {
  // Computes Pearson's r with the bin index as x, and pow(r squared, 0.25) gives the square root
  // of |r|. For example, dB values that rise by exactly 3 per bin give 1.0.
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    const double x = i, y = db[i];
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double vxx = sxx - sx * sx / n;
  const double vyy = syy - sy * sy / n;
  const double vxy = sxy - sx * sy / n;
  // A flat band, or a band one bin wide, counts as a perfect fit.
  if (vyy <= 1e-15) return 1.0f;
  return static_cast<float>(std::pow(vxy * vxy / (vxx * vyy), 0.25));
}

int LevelOf(float fit, int band) {
  // Band 0 is never graded, so band b reads entry b - 1. For example, band 1 with a fit of 0.5 is
  // at least 0.4273 but below 0.53, which gives level 1.
  if (fit < kFitThreshold1[band - 1]) return 0;
  if (fit < kFitThreshold2[band - 1]) return 1;
  if (fit < kFitThreshold3[band - 1]) return 2;
  return 3;
}

// For example, 100 Hz first falls below 103.52 at index 28; the fallback 63 still fits in six
// bits.
int DominantLineIndex(float hz) {
  for (size_t i = 0; i < kDominantLineHz.size(); ++i) {
    if (kDominantLineHz[i] > hz) return static_cast<int>(i);
  }
  return 63;
}

}  // namespace

int FingerprintCalculate(FingerprintContext* context, int32_t songLength, FingerprintData& out) {
  if (context == nullptr || songLength < kMinimumSongLength || !context->started ||
      context->total < kMinimumStoredSamples) {
    return -1;
  }
  FingerprintData& result = context->result;
  result.fill(0);
  PutLe16(&result[kFingerprintVersionOffset], 0);
  PutLe32(&result[kFingerprintLengthOffset], songLength);

  const FingerprintBands& bands = context->bands;
  // Built per call, so the twiddle table is computed again on each analysis.
  SplitRadixFft fft(kFingerprintFrameSize);
  std::vector<float> im(kFingerprintFrameSize);
  std::vector<float> db(kHalfFrame);
  std::vector<float> power(kHalfFrame);
  // Only 87 entries are filled; the 88th stays 0 to complete the last group of four.
  uint8_t lines[88] = {};
  long lineSum = 0;
  long histogram[4] = {};

  for (int f = 0; f < kFingerprintFrames; ++f) {
    // Frames do not overlap: 87 x 8,192 samples cover about 89 seconds. The window is applied to
    // the stored samples in place.
    float* x = context->samples.get() + static_cast<size_t>(f) * kFingerprintFrameSize;
    for (int i = 0; i < kHalfFrame; ++i) {
      x[i] *= context->window[i];
      x[kFingerprintFrameSize - 1 - i] *= context->window[i];
    }
    // Forward overwrites `im` with its output, so it has to be cleared for every frame.
    std::fill(im.begin(), im.end(), 0.0f);
    fft.Forward(x, im.data());
    int peak = 0;
    for (int j = 0; j < kHalfFrame; ++j) {
      const float p = x[j] * x[j] + im[j] * im[j];
      power[j] = p;
      db[j] = p <= 1e-15f ? 0.0f : static_cast<float>(10.0 * std::log10(static_cast<double>(p)));
      // Strict greater-than keeps the lowest bin among equal peaks.
      if (p > power[peak]) peak = j;
    }
    // Four bytes hold 16 levels of two bits each, with the lowest band in the high bits: band 1
    // takes bits 7-6 of byte 0 and band 5 takes bits 7-6 of byte 1.
    uint8_t* levels = &result[kFingerprintLevelsOffset + 4 * static_cast<size_t>(f)];
    for (int b = 1; b < bands.count; ++b) {
      const int level = LevelOf(BandFit(&db[bands.start[b]], bands.width[b]), b);
      ++histogram[level];
      const int k = (b - 1) / 4;
      const int shift = 6 - 2 * ((b - 1) % 4);
      levels[k] = static_cast<uint8_t>(levels[k] | (level << shift));
    }
    // For example, bin 100 gives 97.65625 Hz, which is just below the 97.66 threshold, so the
    // frame gets index 25.
    const float hz = static_cast<float>(peak) * 4000.0f / 4096.0f;
    const int line = DominantLineIndex(hz);
    lines[f] = static_cast<uint8_t>(line);
    lineSum += line;
  }

  // The mean line index times 100; for example, all frames at 28 give 2800.
  PutLe16(&result[kFingerprintAverageLineOffset], RoundToInt16(static_cast<double>(lineSum) * (1.0 / 87.0) * 100.0));
  // The mean level over all graded bands and frames, times 1000; all at level 3 gives 3000.
  const double weighted = 3.0 * histogram[3] + 2.0 * histogram[2] + histogram[1];
  PutLe16(&result[kFingerprintAverageFitOffset],
          RoundToInt16(weighted / ((bands.count - 1) * static_cast<double>(kFingerprintFrames)) * 1000.0));
  // Four six-bit values to three bytes.
  uint8_t* packed = &result[kFingerprintLinesOffset];
  // 22 groups of 3 bytes hold the 88 values. For example, a=1, b=2, c=3, d=4 packs to 0x04, 0x20,
  // 0xC4.
  for (int g = 0; g < 22; ++g) {
    const uint8_t a = lines[4 * g], b = lines[4 * g + 1], c = lines[4 * g + 2], d = lines[4 * g + 3];
    packed[3 * g] = static_cast<uint8_t>(a << 2 | b >> 4);
    packed[3 * g + 1] = static_cast<uint8_t>((b & 15) << 4 | c >> 2);
    packed[3 * g + 2] = static_cast<uint8_t>((c & 3) << 6 | d);
  }
  out = result;
  return 0;
}

// A null context is accepted; the buffer is released by the unique_ptr's deleter when the context
// is deleted.
void FingerprintFree(FingerprintContext* context) {
  if (context == nullptr) return;
  if (context->resampler != nullptr) resample_close(context->resampler);
  delete context;
}
