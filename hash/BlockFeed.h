#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The buffering shared by the 64-byte block hashes: completes the partly filled
// `block` first, hands every further whole block to `compress` straight from the
// caller's bytes, and keeps the tail in `block`. `held` is the number of bytes
// already in `block`; the result is the number held afterwards.
// `compress(blocks, count)` consumes `count` consecutive 64-byte blocks.
template <typename Compress>
inline size_t FeedBlocks(uint8_t (&block)[64], size_t held, const uint8_t* bytes, size_t length,
                         Compress&& compress) {
  constexpr size_t kBlock = 64;
  if (held != 0) {
    const size_t take = length < kBlock - held ? length : kBlock - held;
    std::memcpy(block + held, bytes, take);
    bytes += take;
    length -= take;
    if (held + take < kBlock) return held + take;
    compress(static_cast<const uint8_t*>(block), size_t{1});
  }
  if (length >= kBlock) {
    compress(bytes, length / kBlock);
    bytes += length & ~(kBlock - 1);
    length &= kBlock - 1;
  }
  if (length > 0) std::memcpy(block, bytes, length);
  return length;
}
