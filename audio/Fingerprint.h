#pragma once
#include <cstdint>

#include "audio/FingerprintData.h"

// The audio fingerprint engine: fed with the decoded samples of one song, it skips
// leading silence, mixes to mono, resamples to 8,000 Hz into 100 seconds of buffer
// and, once that is full, analyses 87 frames of 8,192 samples into a FingerprintData.

inline constexpr int kFingerprintRate = 8000;
inline constexpr int kFingerprintBufferSamples = 800000;
inline constexpr int kFingerprintFrameSize = 8192;
inline constexpr int kFingerprintFrames = 87;
inline constexpr int kFingerprintBands = 17;

struct FingerprintContext;

// Null when memory runs out or the resampler cannot be opened (or the rate or channel
// count is not positive).
FingerprintContext* FingerprintCreate(int sampleRate, int channels);
// count: values in the interleaved buffer. -1 when it is not a multiple of the channel
// count (or the resampler fails); 1 when everything was taken or skipped as silence;
// 0 when the buffer is full.
int FingerprintFeedFloat(FingerprintContext* context, const float* samples, int count);
// Same with 16-bit samples, each taken as value / 32767; 0 also when no conversion
// buffer can be had.
int FingerprintFeedShort(FingerprintContext* context, const int16_t* samples, int count);
int FingerprintGetSize();
// 0 with the fingerprint written; -1 (output untouched) for a song length below
// 1,000 hundredths, a song of silence only, or fewer than 80,000 stored samples.
int FingerprintCalculate(FingerprintContext* context, int32_t songLength, FingerprintData& out);
void FingerprintFree(FingerprintContext* context);

// The first bin of each band and the band count, as the engine computes them.
struct FingerprintBands {
  int start[kFingerprintBands];
  int width[kFingerprintBands];
  int count;
};
FingerprintBands ComputeFingerprintBands();
// Samples stored so far (for tests and the decoder glue's messages).
int FingerprintStoredSamples(const FingerprintContext* context);
