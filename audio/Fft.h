#pragma once
#include <vector>

// A forward complex DFT of 2^n points in single precision, without scaling, by the
// split-radix method. The twiddle table holds the cosine and sine of each angle
// 2*pi*k/N and of three times it, computed once per transform size.
class SplitRadixFft {
 public:
  explicit SplitRadixFft(int size);
  int Size() const { return size_; }
  // Transforms re/im (Size() values each) in place.
  void Forward(float* re, float* im);

 private:
  void Transform(const float* inRe, const float* inIm, int stride, int n, float* outRe, float* outIm);

  int size_;
  std::vector<float> cos1_, sin1_, cos3_, sin3_;
  std::vector<float> scratchRe_, scratchIm_;
};
