#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

// Little- and big-endian reads and writes of the words in file formats, wire frames
// and hash blocks: the one place the program decodes byte order. The hosts we build
// for are little-endian, so a little-endian word is a plain copy.
static_assert(std::endian::native == std::endian::little, "the byte-order helpers assume a little-endian host");

inline uint32_t Rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint16_t LoadLittle16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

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

inline void StoreLittle16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void StoreLittle32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void StoreLittle64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint16_t LoadBig16(const uint8_t* p) { return __builtin_bswap16(LoadLittle16(p)); }

inline uint32_t LoadBig32(const uint8_t* p) { return __builtin_bswap32(LoadLittle32(p)); }

inline void StoreBig32(uint8_t* p, uint32_t v) { StoreLittle32(p, __builtin_bswap32(v)); }
