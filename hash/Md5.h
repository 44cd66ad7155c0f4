#pragma once
#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321).
struct MD5Context {
  uint8_t block[64];
  int32_t fill;
  uint64_t bitCount;  // bits of the blocks already compressed
  uint32_t state[4];
};

void MD5Init(MD5Context& context);
void MD5Update(MD5Context& context, const uint8_t* bytes, size_t length);
// Pads and writes the digest; the context is not reset.
void MD5Final(MD5Context& context, uint8_t out[16]);
