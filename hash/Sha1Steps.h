#pragma once
// The 80 steps of the SHA-1 compression, shared by the plain code and the paths whose
// message schedule is computed with vector instructions. Each step names the five
// words in its own roles, so that no value moves from one variable to the next: a step
// adds into the word that plays e and rotates the one that plays b, and the next step
// calls the same variables one place further on.
//
// The includer defines SHA1_WK(i) as W[i] + K for step i before it expands
// SHA1_80_STEPS(a, b, c, d, e); the steps evaluate it in step order.
#include <cstdint>

// Static, so that each file has its own copy built for its own instruction set: the
// files of the vector paths are compiled for more than every CPU has, and a shared
// copy from one of them could be the one the plain code calls.
static inline uint32_t Sha1Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline constexpr uint32_t kSha1K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// The addend that does not depend on the previous step comes first, the rotated a
// last: a is the word the previous step has just written.
#define SHA1_STEP_CH(a, b, c, d, e, i)   \
  e += SHA1_WK(i);                       \
  e += ((c ^ d) & b) ^ d;                \
  e += Sha1Rotl(a, 5);                     \
  b = Sha1Rotl(b, 30);
#define SHA1_STEP_PARITY(a, b, c, d, e, i) \
  e += SHA1_WK(i);                         \
  e += b ^ c ^ d;                          \
  e += Sha1Rotl(a, 5);                       \
  b = Sha1Rotl(b, 30);
// The majority as two sums: c & d and b & (c ^ d) never share a bit.
#define SHA1_STEP_MAJ(a, b, c, d, e, i) \
  e += SHA1_WK(i);                      \
  e += c & d;                           \
  e += b & (c ^ d);                     \
  e += Sha1Rotl(a, 5);                    \
  b = Sha1Rotl(b, 30);

// All 80 steps; every fifth step the roles are back where they started. AFTER_FOUR(q)
// follows steps 4q to 4q + 3: the vector paths put a piece of the next schedule there,
// so that the steps never wait for a schedule made all at once.
#define SHA1_80_STEPS_AND(AFTER_FOUR, a, b, c, d, e) \
  SHA1_STEP_CH(a, b, c, d, e, 0) \
  SHA1_STEP_CH(e, a, b, c, d, 1) \
  SHA1_STEP_CH(d, e, a, b, c, 2) \
  SHA1_STEP_CH(c, d, e, a, b, 3) \
  AFTER_FOUR(0) \
  SHA1_STEP_CH(b, c, d, e, a, 4) \
  SHA1_STEP_CH(a, b, c, d, e, 5) \
  SHA1_STEP_CH(e, a, b, c, d, 6) \
  SHA1_STEP_CH(d, e, a, b, c, 7) \
  AFTER_FOUR(1) \
  SHA1_STEP_CH(c, d, e, a, b, 8) \
  SHA1_STEP_CH(b, c, d, e, a, 9) \
  SHA1_STEP_CH(a, b, c, d, e, 10) \
  SHA1_STEP_CH(e, a, b, c, d, 11) \
  AFTER_FOUR(2) \
  SHA1_STEP_CH(d, e, a, b, c, 12) \
  SHA1_STEP_CH(c, d, e, a, b, 13) \
  SHA1_STEP_CH(b, c, d, e, a, 14) \
  SHA1_STEP_CH(a, b, c, d, e, 15) \
  AFTER_FOUR(3) \
  SHA1_STEP_CH(e, a, b, c, d, 16) \
  SHA1_STEP_CH(d, e, a, b, c, 17) \
  SHA1_STEP_CH(c, d, e, a, b, 18) \
  SHA1_STEP_CH(b, c, d, e, a, 19) \
  AFTER_FOUR(4) \
  SHA1_STEP_PARITY(a, b, c, d, e, 20) \
  SHA1_STEP_PARITY(e, a, b, c, d, 21) \
  SHA1_STEP_PARITY(d, e, a, b, c, 22) \
  SHA1_STEP_PARITY(c, d, e, a, b, 23) \
  AFTER_FOUR(5) \
  SHA1_STEP_PARITY(b, c, d, e, a, 24) \
  SHA1_STEP_PARITY(a, b, c, d, e, 25) \
  SHA1_STEP_PARITY(e, a, b, c, d, 26) \
  SHA1_STEP_PARITY(d, e, a, b, c, 27) \
  AFTER_FOUR(6) \
  SHA1_STEP_PARITY(c, d, e, a, b, 28) \
  SHA1_STEP_PARITY(b, c, d, e, a, 29) \
  SHA1_STEP_PARITY(a, b, c, d, e, 30) \
  SHA1_STEP_PARITY(e, a, b, c, d, 31) \
  AFTER_FOUR(7) \
  SHA1_STEP_PARITY(d, e, a, b, c, 32) \
  SHA1_STEP_PARITY(c, d, e, a, b, 33) \
  SHA1_STEP_PARITY(b, c, d, e, a, 34) \
  SHA1_STEP_PARITY(a, b, c, d, e, 35) \
  AFTER_FOUR(8) \
  SHA1_STEP_PARITY(e, a, b, c, d, 36) \
  SHA1_STEP_PARITY(d, e, a, b, c, 37) \
  SHA1_STEP_PARITY(c, d, e, a, b, 38) \
  SHA1_STEP_PARITY(b, c, d, e, a, 39) \
  AFTER_FOUR(9) \
  SHA1_STEP_MAJ(a, b, c, d, e, 40) \
  SHA1_STEP_MAJ(e, a, b, c, d, 41) \
  SHA1_STEP_MAJ(d, e, a, b, c, 42) \
  SHA1_STEP_MAJ(c, d, e, a, b, 43) \
  AFTER_FOUR(10) \
  SHA1_STEP_MAJ(b, c, d, e, a, 44) \
  SHA1_STEP_MAJ(a, b, c, d, e, 45) \
  SHA1_STEP_MAJ(e, a, b, c, d, 46) \
  SHA1_STEP_MAJ(d, e, a, b, c, 47) \
  AFTER_FOUR(11) \
  SHA1_STEP_MAJ(c, d, e, a, b, 48) \
  SHA1_STEP_MAJ(b, c, d, e, a, 49) \
  SHA1_STEP_MAJ(a, b, c, d, e, 50) \
  SHA1_STEP_MAJ(e, a, b, c, d, 51) \
  AFTER_FOUR(12) \
  SHA1_STEP_MAJ(d, e, a, b, c, 52) \
  SHA1_STEP_MAJ(c, d, e, a, b, 53) \
  SHA1_STEP_MAJ(b, c, d, e, a, 54) \
  SHA1_STEP_MAJ(a, b, c, d, e, 55) \
  AFTER_FOUR(13) \
  SHA1_STEP_MAJ(e, a, b, c, d, 56) \
  SHA1_STEP_MAJ(d, e, a, b, c, 57) \
  SHA1_STEP_MAJ(c, d, e, a, b, 58) \
  SHA1_STEP_MAJ(b, c, d, e, a, 59) \
  AFTER_FOUR(14) \
  SHA1_STEP_PARITY(a, b, c, d, e, 60) \
  SHA1_STEP_PARITY(e, a, b, c, d, 61) \
  SHA1_STEP_PARITY(d, e, a, b, c, 62) \
  SHA1_STEP_PARITY(c, d, e, a, b, 63) \
  AFTER_FOUR(15) \
  SHA1_STEP_PARITY(b, c, d, e, a, 64) \
  SHA1_STEP_PARITY(a, b, c, d, e, 65) \
  SHA1_STEP_PARITY(e, a, b, c, d, 66) \
  SHA1_STEP_PARITY(d, e, a, b, c, 67) \
  AFTER_FOUR(16) \
  SHA1_STEP_PARITY(c, d, e, a, b, 68) \
  SHA1_STEP_PARITY(b, c, d, e, a, 69) \
  SHA1_STEP_PARITY(a, b, c, d, e, 70) \
  SHA1_STEP_PARITY(e, a, b, c, d, 71) \
  AFTER_FOUR(17) \
  SHA1_STEP_PARITY(d, e, a, b, c, 72) \
  SHA1_STEP_PARITY(c, d, e, a, b, 73) \
  SHA1_STEP_PARITY(b, c, d, e, a, 74) \
  SHA1_STEP_PARITY(a, b, c, d, e, 75) \
  AFTER_FOUR(18) \
  SHA1_STEP_PARITY(e, a, b, c, d, 76) \
  SHA1_STEP_PARITY(d, e, a, b, c, 77) \
  SHA1_STEP_PARITY(c, d, e, a, b, 78) \
  SHA1_STEP_PARITY(b, c, d, e, a, 79) \
  AFTER_FOUR(19)
#define SHA1_NOTHING_AFTER_FOUR(q)
#define SHA1_80_STEPS(a, b, c, d, e) SHA1_80_STEPS_AND(SHA1_NOTHING_AFTER_FOUR, a, b, c, d, e)
