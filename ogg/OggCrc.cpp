#include "ogg/OggCrc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ kPolynomial : r << 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

#if defined(__x86_64__)
// x^k mod P, the folding constants.
constexpr uint32_t PowerModP(int k) {
  uint64_t r = 1;
  for (int i = 0; i < k; ++i) {
    r <<= 1;
    if ((r & 0x100000000ull) != 0) r ^= 0x100000000ull | kPolynomial;
  }
  return static_cast<uint32_t>(r);
}

constexpr uint32_t kFold192 = PowerModP(192);
constexpr uint32_t kFold128 = PowerModP(128);

// A 16-byte state S stands for the bytes folded so far: S·x^128 + next block is the
// same modulo P as (S_high·(x^192 mod P)) ^ (S_low·(x^128 mod P)) ^ next block, and
// the products stay below 128 bits. Needs at least 16 bytes.
__attribute__((target("pclmul,ssse3"))) uint32_t FoldedCrc(uint32_t crc, const uint8_t* data, size_t size) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i constants = _mm_set_epi64x(kFold192, kFold128);
  __m128i state = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), reverse);
  // A running value enters as a sum with the first four bytes.
  state = _mm_xor_si128(state, _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  size_t at = 16;
  for (; at + 16 <= size; at += 16) {
    const __m128i next = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), reverse);
    const __m128i high = _mm_clmulepi64_si128(state, constants, 0x11);
    const __m128i low = _mm_clmulepi64_si128(state, constants, 0x00);
    state = _mm_xor_si128(_mm_xor_si128(high, low), next);
  }
  uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), _mm_shuffle_epi8(state, reverse));
  return OggCrcTable(OggCrcTable(0, folded, 16), data + at, size - at);
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

uint32_t OggCrcTable(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[i]];
  return crc;
}

uint32_t OggCrc(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(__x86_64__)
  if (size >= 64 && HasCarrylessMultiply()) return FoldedCrc(crc, data, size);
#endif
  return OggCrcTable(crc, data, size);
}
