/*
 * Implements MD5 over an MD5Context: MD5Init sets the starting state, MD5Update keeps a partial
 * 64-byte block and compresses whole ones, and MD5Final pads, appends the bit length and writes
 * the 16-byte digest. bitCount counts only compressed blocks, and fill counts the bytes waiting in
 * block. MD5Final does not reset the context, so a new message needs MD5Init again.
 */
#include "hash/Md5.h"

#include <cstring>

#include "hash/BlockFeed.h"
#include "platform/ByteOrder.h"

namespace {

// Each step adds the word and constant first and the function of b, c and d last, so
// that only the function waits for b, the word the previous step wrote.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The macro expands to three statements with their own semicolons, so it is used bare and cannot
// serve as the single body of an unbraced if or loop.
#define MD5_STEP(f, a, b, c, d, k, t, s) \
  a += x[k] + (t);                       \
  a += f(b, c, d);                       \
  a = Rotl32(a, s) + b;
// G = (b & d) | (c & ~d) as two sums, since the two never share a bit: c & ~d does not
// wait for b and goes in first.
#define MD5_STEP_G(a, b, c, d, k, t, s) \
  a += x[k] + (t);                      \
  a += c & ~d;                          \
  a += b & d;                           \
  a = Rotl32(a, s) + b;

void MD5Compress(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittle32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // Each round's shifts repeat every four steps; round one takes the words in order, round two at
  // (1 + 5i) mod 16, round three at (5 + 3i) mod 16, round four at 7i mod 16.
  MD5_STEP(MD5_F, a, b, c, d, 0, 0xd76aa478, 7)
  MD5_STEP(MD5_F, d, a, b, c, 1, 0xe8c7b756, 12)
  MD5_STEP(MD5_F, c, d, a, b, 2, 0x242070db, 17)
  MD5_STEP(MD5_F, b, c, d, a, 3, 0xc1bdceee, 22)
  MD5_STEP(MD5_F, a, b, c, d, 4, 0xf57c0faf, 7)
  MD5_STEP(MD5_F, d, a, b, c, 5, 0x4787c62a, 12)
  MD5_STEP(MD5_F, c, d, a, b, 6, 0xa8304613, 17)
  MD5_STEP(MD5_F, b, c, d, a, 7, 0xfd469501, 22)
  MD5_STEP(MD5_F, a, b, c, d, 8, 0x698098d8, 7)
  MD5_STEP(MD5_F, d, a, b, c, 9, 0x8b44f7af, 12)
  MD5_STEP(MD5_F, c, d, a, b, 10, 0xffff5bb1, 17)
  MD5_STEP(MD5_F, b, c, d, a, 11, 0x895cd7be, 22)
  MD5_STEP(MD5_F, a, b, c, d, 12, 0x6b901122, 7)
  MD5_STEP(MD5_F, d, a, b, c, 13, 0xfd987193, 12)
  MD5_STEP(MD5_F, c, d, a, b, 14, 0xa679438e, 17)
  MD5_STEP(MD5_F, b, c, d, a, 15, 0x49b40821, 22)

  MD5_STEP_G(a, b, c, d, 1, 0xf61e2562, 5)
  MD5_STEP_G(d, a, b, c, 6, 0xc040b340, 9)
  MD5_STEP_G(c, d, a, b, 11, 0x265e5a51, 14)
  MD5_STEP_G(b, c, d, a, 0, 0xe9b6c7aa, 20)
  MD5_STEP_G(a, b, c, d, 5, 0xd62f105d, 5)
  MD5_STEP_G(d, a, b, c, 10, 0x02441453, 9)
  MD5_STEP_G(c, d, a, b, 15, 0xd8a1e681, 14)
  MD5_STEP_G(b, c, d, a, 4, 0xe7d3fbc8, 20)
  MD5_STEP_G(a, b, c, d, 9, 0x21e1cde6, 5)
  MD5_STEP_G(d, a, b, c, 14, 0xc33707d6, 9)
  MD5_STEP_G(c, d, a, b, 3, 0xf4d50d87, 14)
  MD5_STEP_G(b, c, d, a, 8, 0x455a14ed, 20)
  MD5_STEP_G(a, b, c, d, 13, 0xa9e3e905, 5)
  MD5_STEP_G(d, a, b, c, 2, 0xfcefa3f8, 9)
  MD5_STEP_G(c, d, a, b, 7, 0x676f02d9, 14)
  MD5_STEP_G(b, c, d, a, 12, 0x8d2a4c8a, 20)

  MD5_STEP(MD5_H, a, b, c, d, 5, 0xfffa3942, 4)
  MD5_STEP(MD5_H, d, a, b, c, 8, 0x8771f681, 11)
  MD5_STEP(MD5_H, c, d, a, b, 11, 0x6d9d6122, 16)
  MD5_STEP(MD5_H, b, c, d, a, 14, 0xfde5380c, 23)
  MD5_STEP(MD5_H, a, b, c, d, 1, 0xa4beea44, 4)
  MD5_STEP(MD5_H, d, a, b, c, 4, 0x4bdecfa9, 11)
  MD5_STEP(MD5_H, c, d, a, b, 7, 0xf6bb4b60, 16)
  MD5_STEP(MD5_H, b, c, d, a, 10, 0xbebfbc70, 23)
  MD5_STEP(MD5_H, a, b, c, d, 13, 0x289b7ec6, 4)
  MD5_STEP(MD5_H, d, a, b, c, 0, 0xeaa127fa, 11)
  MD5_STEP(MD5_H, c, d, a, b, 3, 0xd4ef3085, 16)
  MD5_STEP(MD5_H, b, c, d, a, 6, 0x04881d05, 23)
  MD5_STEP(MD5_H, a, b, c, d, 9, 0xd9d4d039, 4)
  MD5_STEP(MD5_H, d, a, b, c, 12, 0xe6db99e5, 11)
  MD5_STEP(MD5_H, c, d, a, b, 15, 0x1fa27cf8, 16)
  MD5_STEP(MD5_H, b, c, d, a, 2, 0xc4ac5665, 23)

  MD5_STEP(MD5_I, a, b, c, d, 0, 0xf4292244, 6)
  MD5_STEP(MD5_I, d, a, b, c, 7, 0x432aff97, 10)
  MD5_STEP(MD5_I, c, d, a, b, 14, 0xab9423a7, 15)
  MD5_STEP(MD5_I, b, c, d, a, 5, 0xfc93a039, 21)
  MD5_STEP(MD5_I, a, b, c, d, 12, 0x655b59c3, 6)
  MD5_STEP(MD5_I, d, a, b, c, 3, 0x8f0ccc92, 10)
  MD5_STEP(MD5_I, c, d, a, b, 10, 0xffeff47d, 15)
  MD5_STEP(MD5_I, b, c, d, a, 1, 0x85845dd1, 21)
  MD5_STEP(MD5_I, a, b, c, d, 8, 0x6fa87e4f, 6)
  MD5_STEP(MD5_I, d, a, b, c, 15, 0xfe2ce6e0, 10)
  MD5_STEP(MD5_I, c, d, a, b, 6, 0xa3014314, 15)
  MD5_STEP(MD5_I, b, c, d, a, 13, 0x4e0811a1, 21)
  MD5_STEP(MD5_I, a, b, c, d, 4, 0xf7537e82, 6)
  MD5_STEP(MD5_I, d, a, b, c, 11, 0xbd3af235, 10)
  MD5_STEP(MD5_I, c, d, a, b, 2, 0x2ad7d2bb, 15)
  MD5_STEP(MD5_I, b, c, d, a, 9, 0xeb86d391, 21)

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD5_STEP_G
#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_F

}  // namespace

// The block need not be cleared here: MD5Final zero-fills every byte it compresses beyond the
// data.
void MD5Init(MD5Context& context) {
  context.fill = 0;
  context.bitCount = 0;
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
}

void MD5Update(MD5Context& context, const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  // FeedBlocks starts after the fill bytes already held, and its result is stored as the new fill.
  context.fill = static_cast<int32_t>(
      FeedBlocks(context.block, static_cast<size_t>(context.fill), bytes, length,
                 [&context](const uint8_t* blocks, size_t count) {
                   // Counts 512 bits per compressed block; the bytes still held are added in
                   // MD5Final.
                   context.bitCount += 512 * static_cast<uint64_t>(count);
                   for (; count > 0; --count, blocks += 64) MD5Compress(context.state, blocks);
                 }));
}

void MD5Final(MD5Context& context, uint8_t out[16]) {
  const int32_t fill = context.fill;
  context.block[fill] = 0x80;
  // Past 55 the 8-byte length no longer fits after the marker: at fill 60 bytes 61 to 63 are
  // zeroed, that block is compressed, and a fresh block of 56 zeros takes the length.
  if (fill > 55) {
    std::memset(context.block + fill + 1, 0, static_cast<size_t>(63 - fill));
    MD5Compress(context.state, context.block);
    std::memset(context.block, 0, 56);
  } else {
    // Otherwise zeros run up to byte 55: at fill 20 that is bytes 21 to 55, 35 of them.
    std::memset(context.block + fill + 1, 0, static_cast<size_t>(55 - fill));
  }
  // For 100 bytes: one compressed block gives 512, fill 36 adds 288, so 800.
  const uint64_t bits = context.bitCount + 8 * static_cast<uint64_t>(fill);
  // The count and the digest are copied in the host's byte order.
  std::memcpy(context.block + 56, &bits, 8);
  MD5Compress(context.state, context.block);
  std::memcpy(out, context.state, 16);
}
