#include "audio/Fft.h"

#include <cmath>
#include <cstring>

SplitRadixFft::SplitRadixFft(int size) : size_(size) {
  cos1_.resize(size);
  sin1_.resize(size);
  cos3_.resize(size);
  sin3_.resize(size);
  const double step = 2.0 * M_PI / size;
  for (int k = 0; k < size; ++k) {
    cos1_[k] = static_cast<float>(std::cos(step * k));
    sin1_[k] = static_cast<float>(std::sin(step * k));
    cos3_[k] = static_cast<float>(std::cos(step * 3.0 * k));
    sin3_[k] = static_cast<float>(std::sin(step * 3.0 * k));
  }
  scratchRe_.resize(size);
  scratchIm_.resize(size);
}

void SplitRadixFft::Forward(float* re, float* im) {
  Transform(re, im, 1, size_, scratchRe_.data(), scratchIm_.data());
  std::memcpy(re, scratchRe_.data(), sizeof(float) * size_);
  std::memcpy(im, scratchIm_.data(), sizeof(float) * size_);
}

// Out of place: X = DFT of in[0], in[stride], ... (n values). The even half and the
// two odd quarters are transformed into the three parts of the output and then
// combined with w^k and w^3k.
void SplitRadixFft::Transform(const float* inRe, const float* inIm, int stride, int n, float* outRe,
                              float* outIm) {
  if (n == 1) {
    outRe[0] = inRe[0];
    outIm[0] = inIm[0];
    return;
  }
  if (n == 2) {
    const float ar = inRe[0], ai = inIm[0], br = inRe[stride], bi = inIm[stride];
    outRe[0] = ar + br;
    outIm[0] = ai + bi;
    outRe[1] = ar - br;
    outIm[1] = ai - bi;
    return;
  }
  const int half = n / 2;
  const int quarter = n / 4;
  // U in out[0, n/2), Z in out[n/2, 3n/4), Z' in out[3n/4, n).
  Transform(inRe, inIm, stride * 2, half, outRe, outIm);
  Transform(inRe + stride, inIm + stride, stride * 4, quarter, outRe + half, outIm + half);
  Transform(inRe + 3 * stride, inIm + 3 * stride, stride * 4, quarter, outRe + half + quarter,
            outIm + half + quarter);
  const int step = size_ / n;
  for (int k = 0; k < quarter; ++k) {
    const int t = k * step;
    // w = exp(-2*pi*i*k/n)
    const float c1 = cos1_[t], s1 = -sin1_[t];
    const float c3 = cos3_[t], s3 = -sin3_[t];
    const float zr = outRe[half + k], zi = outIm[half + k];
    const float yr = outRe[half + quarter + k], yi = outIm[half + quarter + k];
    const float wzr = zr * c1 - zi * s1, wzi = zr * s1 + zi * c1;
    const float wyr = yr * c3 - yi * s3, wyi = yr * s3 + yi * c3;
    const float sumR = wzr + wyr, sumI = wzi + wyi;
    const float difR = wzr - wyr, difI = wzi - wyi;
    const float u0r = outRe[k], u0i = outIm[k];
    const float u1r = outRe[k + quarter], u1i = outIm[k + quarter];
    outRe[k] = u0r + sumR;
    outIm[k] = u0i + sumI;
    outRe[k + half] = u0r - sumR;
    outIm[k + half] = u0i - sumI;
    // -i * dif = (difI, -difR)
    outRe[k + quarter] = u1r + difI;
    outIm[k + quarter] = u1i - difR;
    outRe[k + half + quarter] = u1r - difI;
    outIm[k + half + quarter] = u1i + difR;
  }
}
