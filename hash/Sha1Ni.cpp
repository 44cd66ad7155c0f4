// SHA-1 with the x86 SHA extensions. This file alone is compiled for them; the
// caller picks it only after the CPU has said it has them.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "hash/Sha1.h"

namespace {

// One chain's registers: ABCD, and E in turn in two registers (one feeds the rounds
// of a group while the other takes A for the group after); with the state at the
// start of the block, added back at its end.
struct ShaNiChain {
  __m128i abcd;
  __m128i e[2];
  __m128i abcdSaved;
  __m128i eSaved;
};

// The message schedule, four words to a register; compressing the same block, every
// chain reads the same.
using ShaNiMessage = __m128i[4];

ShaNiChain LoadChain(const uint32_t state[5]) {
  ShaNiChain c;
  c.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  c.e[0] = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  c.e[1] = _mm_setzero_si128();
  return c;
}

void StoreChain(const ShaNiChain& c, uint32_t state[5]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(c.abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(c.e[0], 3));
}

inline void BeginBlock(ShaNiChain& c) {
  c.abcdSaved = c.abcd;
  c.eSaved = c.e[0];
}

inline void EndBlock(ShaNiChain& c) {
  c.e[0] = _mm_sha1nexte_epu32(c.e[0], c.eSaved);
  c.abcd = _mm_add_epi32(c.abcd, c.abcdSaved);
}

// Group J of 20 (rounds 4J to 4J + 3) on one chain: it reads message words 4J to
// 4J + 3, in msg[J % 4], and nothing else of the schedule.
template <int J>
inline void ShaNiRounds(ShaNiChain& c, const ShaNiMessage& msg) {
  constexpr int cur = J % 2;
  if constexpr (J == 0) {
    c.e[cur] = _mm_add_epi32(c.e[cur], msg[0]);
  } else {
    c.e[cur] = _mm_sha1nexte_epu32(c.e[cur], msg[J % 4]);
  }
  c.e[1 - cur] = c.abcd;
  c.abcd = _mm_sha1rnds4_epu32(c.abcd, c.e[cur], J / 5);
}

// Group J's share of the schedule: the first four groups load their words from the
// block, and each group works ahead on the words of the three after it, never on its
// own (msg2 completes those of group J + 1).
template <int J>
inline void ShaNiSchedule(ShaNiMessage& msg, const uint8_t* data, __m128i byteSwap) {
  constexpr int m = J % 4;
  if constexpr (J < 4) {
    msg[m] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * J)), byteSwap);
  }
  if constexpr (J >= 3 && J <= 18) msg[(m + 1) % 4] = _mm_sha1msg2_epu32(msg[(m + 1) % 4], msg[m]);
  if constexpr (J >= 1 && J <= 16) msg[(m + 3) % 4] = _mm_sha1msg1_epu32(msg[(m + 3) % 4], msg[m]);
  if constexpr (J >= 2 && J <= 17) msg[(m + 2) % 4] = _mm_xor_si128(msg[(m + 2) % 4], msg[m]);
}

// Group J on every chain given, over one schedule.
template <int J, class... Chains>
inline void ShaNiGroup(ShaNiMessage& msg, const uint8_t* data, __m128i byteSwap, Chains&... chains) {
  ShaNiSchedule<J>(msg, data, byteSwap);
  (ShaNiRounds<J>(chains, msg), ...);
}

template <int... J, class... Chains>
inline void ShaNiBlock(std::integer_sequence<int, J...>, const uint8_t* data, __m128i byteSwap,
                       Chains&... chains) {
  ShaNiMessage msg;
  (ShaNiGroup<J>(msg, data, byteSwap, chains...), ...);
}

// Compresses the blocks into each chain given. The chains do not depend on one
// another, so the CPU runs their rounds side by side: one chain waits on the latency
// of each sha1rnds4, which is several times its throughput.
template <class... Chains>
inline void ShaNiBlocks(const uint8_t* data, size_t blocks, Chains&... chains) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  for (; blocks > 0; --blocks, data += 64) {
    (BeginBlock(chains), ...);
    ShaNiBlock(std::make_integer_sequence<int, 20>{}, data, byteSwap, chains...);
    (EndBlock(chains), ...);
  }
}

}  // namespace

void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks) {
  ShaNiChain c = LoadChain(state);
  ShaNiBlocks(data, blocks, c);
  StoreChain(c, state);
}

void Sha1BlocksTwoStatesShaNi(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  ShaNiChain a = LoadChain(first);
  ShaNiChain b = LoadChain(second);
  ShaNiBlocks(data, blocks, a, b);
  StoreChain(a, first);
  StoreChain(b, second);
}
