#pragma once
#include <cstdint>
#include <cstring>

// Word access shared by the hash algorithms. The hosts we build for are little-endian.

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLittle32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void StoreLittle64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint32_t LoadBig32(const uint8_t* p) { return __builtin_bswap32(LoadLittle32(p)); }

inline void StoreBig32(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
