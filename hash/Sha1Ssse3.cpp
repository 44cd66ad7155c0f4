// SHA-1 with the message schedule computed four words at a time in SSE registers; the
// steps are the plain ones. This file alone is compiled for SSSE3 (the byte swap and
// the word alignment); the caller picks it only after the CPU has said it has it.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "hash/Sha1.h"
#include "hash/Sha1Steps.h"
#include "hash/Sha1VectorSchedule.h"

namespace {

// The schedule of one block, made group by group (four words each) while the steps of
// the block before run: wk[t] = W[t] + K of step t.
struct Schedule {
  const uint8_t* block;
  uint32_t* wk;
  __m128i w[20];
};

// The schedule's operations on one block's four words (see Sha1VectorSchedule.h).
struct Sse {
  using Vector = __m128i;
  static Vector Xor(Vector a, Vector b) { return _mm_xor_si128(a, b); }
  static Vector Middle(Vector high, Vector low) { return _mm_alignr_epi8(high, low, 8); }
  static Vector DropFirstWord(Vector x) { return _mm_srli_si128(x, 4); }
  static Vector FirstWordLast(Vector x) { return _mm_slli_si128(x, 12); }
  template <int N>
  static Vector Rotl(Vector x) {
    return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N));
  }
  // Words 4g to 4g + 3 of the block, big-endian.
  static Vector Load(const Schedule& s, int g) {
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.block + 16 * g)), byteSwap);
  }
  static void StoreWithK(uint32_t* wk, int g, Vector v, uint32_t k) {
    _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * g), _mm_add_epi32(v, _mm_set1_epi32(static_cast<int>(k))));
  }
};

// The blocks into `Chains` states (see Sha1BlockSteps).
template <int Chains>
void SsseBlocks(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  if (blocks == 0) return;
  alignas(16) uint32_t wk[2][80];
  Schedule start{data, wk[0], {}};
  Sha1MakeSchedule<Sse>(start);
  for (size_t n = 0; n < blocks; ++n) {
    const uint32_t* now = wk[n & 1];
    // After the last block its own schedule is made once more, unused, so that no
    // step has to ask.
    Schedule next{data + 64 * (n + 1 < blocks ? n + 1 : n), wk[(n + 1) & 1], {}};
    Sha1BlockSteps<Chains>(
        first, second, [now](auto step) { return now[decltype(step)::value]; },
        [&next](auto q) { Sha1MakeGroup<Sse, decltype(q)::value>(next); });
  }
}

}  // namespace

void Sha1BlocksSsse3(uint32_t state[5], const uint8_t* data, size_t blocks) {
  SsseBlocks<1>(state, nullptr, data, blocks);
}

void Sha1BlocksTwoStatesSsse3(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  SsseBlocks<2>(first, second, data, blocks);
}
