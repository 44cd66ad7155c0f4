// SHA-1 with the x86 SHA extensions. This file alone is compiled for them; the
// caller picks it only after the CPU has said it has them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "hash/Sha1.h"

namespace {

struct ShaNiRegisters {
  __m128i abcd;
  __m128i e[2];
  __m128i msg[4];
};

// Four rounds; group J of 20 uses message words 4J..4J+3 and works one group ahead on
// the message schedule.
template <int J>
inline void ShaNiGroup(ShaNiRegisters& r, const uint8_t* data, __m128i byteSwap) {
  constexpr int m = J % 4;
  constexpr int cur = J % 2;
  if constexpr (J < 4) {
    r.msg[m] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * J)), byteSwap);
  }
  if constexpr (J == 0) {
    r.e[cur] = _mm_add_epi32(r.e[cur], r.msg[m]);
  } else {
    r.e[cur] = _mm_sha1nexte_epu32(r.e[cur], r.msg[m]);
  }
  r.e[1 - cur] = r.abcd;
  if constexpr (J >= 3 && J <= 18) r.msg[(m + 1) % 4] = _mm_sha1msg2_epu32(r.msg[(m + 1) % 4], r.msg[m]);
  r.abcd = _mm_sha1rnds4_epu32(r.abcd, r.e[cur], J / 5);
  if constexpr (J >= 1 && J <= 16) r.msg[(m + 3) % 4] = _mm_sha1msg1_epu32(r.msg[(m + 3) % 4], r.msg[m]);
  if constexpr (J >= 2 && J <= 17) r.msg[(m + 2) % 4] = _mm_xor_si128(r.msg[(m + 2) % 4], r.msg[m]);
}

template <int... J>
inline void ShaNiBlock(ShaNiRegisters& r, const uint8_t* data, __m128i byteSwap, std::integer_sequence<int, J...>) {
  (ShaNiGroup<J>(r, data, byteSwap), ...);
}

}  // namespace

void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  ShaNiRegisters r;
  r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  r.e[0] = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  r.e[1] = _mm_setzero_si128();
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcdSaved = r.abcd;
    const __m128i eSaved = r.e[0];
    ShaNiBlock(r, data, byteSwap, std::make_integer_sequence<int, 20>{});
    r.e[0] = _mm_sha1nexte_epu32(r.e[0], eSaved);
    r.abcd = _mm_add_epi32(r.abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(r.abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(r.e[0], 3));
}

// Until the two chains are interleaved here, each chain runs in turn.
void Sha1BlocksTwoStatesShaNi(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  Sha1BlocksShaNi(first, data, blocks);
  Sha1BlocksShaNi(second, data, blocks);
}
