// SHA-1 with the message schedules of two blocks computed at once in AVX2 registers,
// one block in each 128-bit half; the steps are the plain ones, which the compiler
// builds with BMI's rotate and and-not here. Two states take one block's schedule at
// a time. This file alone is compiled for AVX2,
// BMI1 and BMI2; the caller picks it only after the CPU and the OS have said they
// have them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "hash/Sha1.h"
#include "hash/Sha1Steps.h"
#include "hash/Sha1VectorSchedule.h"

namespace {

// The schedules of two blocks (the same block twice for an odd last one), made group
// by group while the steps of the two before run. Group g of the first block goes to
// wk[8g .. 8g+3], of the second to wk[8g+4 .. 8g+7], each word with K of its step added.
struct Schedule {
  const uint8_t* first;
  const uint8_t* second;
  uint32_t* wk;
  __m256i w[20];
};

// The schedule's operations on the four words of each of two blocks, one in each
// 128-bit half (see Sha1VectorSchedule.h).
struct Avx2 {
  using Vector = __m256i;
  static Vector Xor(Vector a, Vector b) { return _mm256_xor_si256(a, b); }
  static Vector Middle(Vector high, Vector low) { return _mm256_alignr_epi8(high, low, 8); }
  static Vector DropFirstWord(Vector x) { return _mm256_srli_si256(x, 4); }
  static Vector FirstWordLast(Vector x) { return _mm256_slli_si256(x, 12); }
  template <int N>
  static Vector Rotl(Vector x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
  }
  // Words 4g to 4g + 3 of each block, big-endian.
  static Vector Load(const Schedule& s, int g) {
    const __m256i byteSwap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3,  //
                                             12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.first + 16 * g))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.second + 16 * g)), 1);
    return _mm256_shuffle_epi8(both, byteSwap);
  }
  static void StoreWithK(uint32_t* wk, int g, Vector v, uint32_t k) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(wk + 8 * g),
                       _mm256_add_epi32(v, _mm256_set1_epi32(static_cast<int>(k))));
  }
};

// The 80 steps of one block from its half of the schedule (Half 0 or 1); the next
// schedule gets ten of its groups, one per eight steps.
template <int Half>
inline void Steps(uint32_t state[5], const uint32_t* wk, Schedule& next) {
  Sha1BlockSteps<1>(
      state, nullptr,
      [wk](auto step) {
        constexpr int i = decltype(step)::value;
        return wk[8 * (i / 4) + 4 * Half + i % 4];
      },
      [&next](auto four) {
        constexpr int q = decltype(four)::value;
        if constexpr (q % 2 == 1) Sha1MakeGroup<Avx2, 10 * Half + q / 2>(next);
      });
}

}  // namespace

void Sha1BlocksAvx2(uint32_t state[5], const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
  alignas(32) uint32_t wk[2][160];
  const size_t pairs = (blocks + 1) / 2;
  // The pair at `index`, or for an index past the end the last pair once more, whose
  // schedule is then made unused, so that no step has to ask.
  auto pairAt = [&](size_t index, uint32_t* into) {
    if (index >= pairs) index = pairs - 1;
    const uint8_t* first = data + 128 * index;
    return Schedule{first, 2 * index + 1 < blocks ? first + 64 : first, into, {}};
  };
  Schedule start = pairAt(0, wk[0]);
  Sha1MakeSchedule<Avx2>(start);
  for (size_t pair = 0; pair < pairs; ++pair) {
    const uint32_t* now = wk[pair & 1];
    Schedule next = pairAt(pair + 1, wk[(pair + 1) & 1]);
    Steps<0>(state, now, next);
    if (2 * pair + 1 < blocks) Steps<1>(state, now, next);
  }
}

// The two chains take one block's schedule at a time (see Sha1VectorSchedule.h), with
// this file's instructions: with twice the steps per block the schedules of two blocks
// at once no longer pay.
void Sha1BlocksTwoStatesAvx2(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  Sha1BlocksOneAtATime<2>(first, second, data, blocks);
}
