#pragma once
// The 80 steps of the SHA-1 compression, shared by the plain code and the paths whose
// message schedule is computed with vector instructions, for one chain or for two
// chains that take the same block. Each step names the five words in its own roles,
// so that no value moves from one variable to the next: a step adds into the word
// that plays e and rotates the one that plays b, and the next step calls the same
// variables one place further on.
//
// A path runs a block through Sha1BlockSteps, giving it W + K of each step and what
// it does after every fourth step.
#include <cstdint>
#include <type_traits>

// Static, so that each file has its own copy built for its own instruction set: the
// files of the vector paths are compiled for more than every CPU has, and a shared
// copy from one of them could be the one the plain code calls. The same holds for
// every function of this file.
static inline uint32_t Sha1Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline constexpr uint32_t kSha1K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// One step, with `wk` = W + K of it. The addend that does not depend on the previous
// step comes first, the rotated a last: a is the word the previous step has just
// written.
#define SHA1_STEP_CH(a, b, c, d, e, wk) \
  e += wk;                              \
  e += ((c ^ d) & b) ^ d;               \
  e += Sha1Rotl(a, 5);                  \
  b = Sha1Rotl(b, 30);
#define SHA1_STEP_PARITY(a, b, c, d, e, wk) \
  e += wk;                                  \
  e += b ^ c ^ d;                           \
  e += Sha1Rotl(a, 5);                      \
  b = Sha1Rotl(b, 30);
// The majority as two sums: c & d and b & (c ^ d) never share a bit.
#define SHA1_STEP_MAJ(a, b, c, d, e, wk) \
  e += wk;                               \
  e += c & d;                            \
  e += b & (c ^ d);                      \
  e += Sha1Rotl(a, 5);                   \
  b = Sha1Rotl(b, 30);

// All 80 steps, each as STEP(its kind, the words in their roles, its number); every
// fifth step the roles are back where they started. AFTER_FOUR(q) follows steps 4q to
// 4q + 3: the vector paths put a piece of the next schedule there, so that the steps
// never wait for a schedule made all at once.
#define SHA1_80_STEPS_BY(STEP, AFTER_FOUR, a, b, c, d, e) \
  STEP(SHA1_STEP_CH, a, b, c, d, e, 0) \
  STEP(SHA1_STEP_CH, e, a, b, c, d, 1) \
  STEP(SHA1_STEP_CH, d, e, a, b, c, 2) \
  STEP(SHA1_STEP_CH, c, d, e, a, b, 3) \
  AFTER_FOUR(0) \
  STEP(SHA1_STEP_CH, b, c, d, e, a, 4) \
  STEP(SHA1_STEP_CH, a, b, c, d, e, 5) \
  STEP(SHA1_STEP_CH, e, a, b, c, d, 6) \
  STEP(SHA1_STEP_CH, d, e, a, b, c, 7) \
  AFTER_FOUR(1) \
  STEP(SHA1_STEP_CH, c, d, e, a, b, 8) \
  STEP(SHA1_STEP_CH, b, c, d, e, a, 9) \
  STEP(SHA1_STEP_CH, a, b, c, d, e, 10) \
  STEP(SHA1_STEP_CH, e, a, b, c, d, 11) \
  AFTER_FOUR(2) \
  STEP(SHA1_STEP_CH, d, e, a, b, c, 12) \
  STEP(SHA1_STEP_CH, c, d, e, a, b, 13) \
  STEP(SHA1_STEP_CH, b, c, d, e, a, 14) \
  STEP(SHA1_STEP_CH, a, b, c, d, e, 15) \
  AFTER_FOUR(3) \
  STEP(SHA1_STEP_CH, e, a, b, c, d, 16) \
  STEP(SHA1_STEP_CH, d, e, a, b, c, 17) \
  STEP(SHA1_STEP_CH, c, d, e, a, b, 18) \
  STEP(SHA1_STEP_CH, b, c, d, e, a, 19) \
  AFTER_FOUR(4) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 20) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 21) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 22) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 23) \
  AFTER_FOUR(5) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 24) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 25) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 26) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 27) \
  AFTER_FOUR(6) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 28) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 29) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 30) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 31) \
  AFTER_FOUR(7) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 32) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 33) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 34) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 35) \
  AFTER_FOUR(8) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 36) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 37) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 38) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 39) \
  AFTER_FOUR(9) \
  STEP(SHA1_STEP_MAJ, a, b, c, d, e, 40) \
  STEP(SHA1_STEP_MAJ, e, a, b, c, d, 41) \
  STEP(SHA1_STEP_MAJ, d, e, a, b, c, 42) \
  STEP(SHA1_STEP_MAJ, c, d, e, a, b, 43) \
  AFTER_FOUR(10) \
  STEP(SHA1_STEP_MAJ, b, c, d, e, a, 44) \
  STEP(SHA1_STEP_MAJ, a, b, c, d, e, 45) \
  STEP(SHA1_STEP_MAJ, e, a, b, c, d, 46) \
  STEP(SHA1_STEP_MAJ, d, e, a, b, c, 47) \
  AFTER_FOUR(11) \
  STEP(SHA1_STEP_MAJ, c, d, e, a, b, 48) \
  STEP(SHA1_STEP_MAJ, b, c, d, e, a, 49) \
  STEP(SHA1_STEP_MAJ, a, b, c, d, e, 50) \
  STEP(SHA1_STEP_MAJ, e, a, b, c, d, 51) \
  AFTER_FOUR(12) \
  STEP(SHA1_STEP_MAJ, d, e, a, b, c, 52) \
  STEP(SHA1_STEP_MAJ, c, d, e, a, b, 53) \
  STEP(SHA1_STEP_MAJ, b, c, d, e, a, 54) \
  STEP(SHA1_STEP_MAJ, a, b, c, d, e, 55) \
  AFTER_FOUR(13) \
  STEP(SHA1_STEP_MAJ, e, a, b, c, d, 56) \
  STEP(SHA1_STEP_MAJ, d, e, a, b, c, 57) \
  STEP(SHA1_STEP_MAJ, c, d, e, a, b, 58) \
  STEP(SHA1_STEP_MAJ, b, c, d, e, a, 59) \
  AFTER_FOUR(14) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 60) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 61) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 62) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 63) \
  AFTER_FOUR(15) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 64) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 65) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 66) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 67) \
  AFTER_FOUR(16) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 68) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 69) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 70) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 71) \
  AFTER_FOUR(17) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 72) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 73) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 74) \
  STEP(SHA1_STEP_PARITY, a, b, c, d, e, 75) \
  AFTER_FOUR(18) \
  STEP(SHA1_STEP_PARITY, e, a, b, c, d, 76) \
  STEP(SHA1_STEP_PARITY, d, e, a, b, c, 77) \
  STEP(SHA1_STEP_PARITY, c, d, e, a, b, 78) \
  STEP(SHA1_STEP_PARITY, b, c, d, e, a, 79) \
  AFTER_FOUR(19)

// W + K of step i comes from `wk`, called with i as a std::integral_constant, once
// per step and in step order: the plain code computes the schedule there.
#define SHA1_WK_OF(i) wk(std::integral_constant<int, i>{})
// Step i of one chain; or of two, the second's words named as the first's with a 2,
// the two steps side by side so that the CPU runs them at once.
#define SHA1_ONE_CHAIN(STEP_KIND, a, b, c, d, e, i) STEP_KIND(a, b, c, d, e, SHA1_WK_OF(i))
#define SHA1_TWO_CHAINS(STEP_KIND, a, b, c, d, e, i) \
  {                                                   \
    const uint32_t wk##i = SHA1_WK_OF(i);             \
    STEP_KIND(a, b, c, d, e, wk##i)                   \
    STEP_KIND(a##2, b##2, c##2, d##2, e##2, wk##i)    \
  }
#define SHA1_AFTER_FOUR_OF(q) afterFour(std::integral_constant<int, q>{});

// A compressed block's words are added into the state they started from.
static inline void Sha1AddToState(uint32_t state[5], uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

// The 80 steps of one block into `Chains` states (1, or 2 for the same block into two
// independent states, `second` unused with 1). `wk(i)` gives W + K of step i,
// `afterFour(q)` runs after steps 4q to 4q + 3; both take their number as a
// std::integral_constant.
template <int Chains, class Wk, class AfterFour>
static inline void Sha1BlockSteps(uint32_t first[5], [[maybe_unused]] uint32_t second[5], Wk&& wk,
                                  AfterFour&& afterFour) {
  static_assert(Chains == 1 || Chains == 2);
  uint32_t a = first[0], b = first[1], c = first[2], d = first[3], e = first[4];
  if constexpr (Chains == 1) {
    SHA1_80_STEPS_BY(SHA1_ONE_CHAIN, SHA1_AFTER_FOUR_OF, a, b, c, d, e)
  } else {
    uint32_t a2 = second[0], b2 = second[1], c2 = second[2], d2 = second[3], e2 = second[4];
    SHA1_80_STEPS_BY(SHA1_TWO_CHAINS, SHA1_AFTER_FOUR_OF, a, b, c, d, e)
    Sha1AddToState(second, a2, b2, c2, d2, e2);
  }
  Sha1AddToState(first, a, b, c, d, e);
}

#undef SHA1_AFTER_FOUR_OF
#undef SHA1_TWO_CHAINS
#undef SHA1_ONE_CHAIN
#undef SHA1_WK_OF
#undef SHA1_80_STEPS_BY
#undef SHA1_STEP_MAJ
#undef SHA1_STEP_PARITY
#undef SHA1_STEP_CH
