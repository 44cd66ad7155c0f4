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
constexpr uint32_t kFold576 = PowerModP(576);
constexpr uint32_t kFold512 = PowerModP(512);

// A 16-byte state S stands for the bytes folded so far: S·x^n + later bytes is the
// same modulo P as (S_high·(x^(n+64) mod P)) ^ (S_low·(x^n mod P)) + later bytes, and
// the products stay below 128 bits.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i state, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(state, constants, 0x11), _mm_clmulepi64_si128(state, constants, 0x00));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadReversed(const uint8_t* at, __m128i reverse) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

// Four states side by side over 64-byte strides keep the multiplier busy; they are
// joined into one before the last blocks. Needs at least 64 bytes.
__attribute__((target("pclmul,ssse3"))) uint32_t FoldedCrc(uint32_t crc, const uint8_t* data, size_t size) {
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i by128 = _mm_set_epi64x(kFold192, kFold128);
  const __m128i by512 = _mm_set_epi64x(kFold576, kFold512);
  __m128i s[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadReversed(data + 16 * i, reverse);
  // A running value enters as a sum with the first four bytes.
  s[0] = _mm_xor_si128(s[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  size_t at = 64;
  for (; at + 64 <= size; at += 64)
    for (int i = 0; i < 4; ++i) s[i] = _mm_xor_si128(Fold(s[i], by512), LoadReversed(data + at + 16 * i, reverse));
  __m128i state = s[0];
  for (int i = 1; i < 4; ++i) state = _mm_xor_si128(Fold(state, by128), s[i]);
  for (; at + 16 <= size; at += 16) state = _mm_xor_si128(Fold(state, by128), LoadReversed(data + at, reverse));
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
