/*
 * Implements MD4 as a streaming hash: Update keeps a partial 64-byte block in block_ and
 * compresses whole blocks, and Final pads, appends the bit length and resets, so one object hashes
 * message after message. Copies carry the whole state, which lets HashED2K finish a digest without
 * ending the running one.
 */
#include "hash/Md4.h"

#include <cstring>
#include <string>

#include "platform/ByteOrder.h"
#include "hash/BlockFeed.h"
#include "hash/HashText.h"
#include "platform/Console.h"

namespace {

// Each step adds the word and constant before the function of b, c and d, so that
// only the function waits for b, the word the previous step wrote.
#define MD4_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD4_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD4_R1(a, b, c, d, k, s) a = Rotl32(a + x[k] + MD4_F(b, c, d), s)
// The majority as two sums, since c & d and b & (c ^ d) never share a bit: only the
// second waits for b.
#define MD4_R2(a, b, c, d, k, s) a = Rotl32(a + x[k] + 0x5A827999u + ((c) & (d)) + ((b) & ((c) ^ (d))), s)
#define MD4_R3(a, b, c, d, k, s) a = Rotl32(a + x[k] + 0x6ED9EBA1u + MD4_H(b, c, d), s)

// Runs three rounds of sixteen steps on copies of the state words, then adds them back into the
// state.
void Md4Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittle32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  MD4_R1(a, b, c, d, 0, 3);  MD4_R1(d, a, b, c, 1, 7);  MD4_R1(c, d, a, b, 2, 11);  MD4_R1(b, c, d, a, 3, 19);
  MD4_R1(a, b, c, d, 4, 3);  MD4_R1(d, a, b, c, 5, 7);  MD4_R1(c, d, a, b, 6, 11);  MD4_R1(b, c, d, a, 7, 19);
  MD4_R1(a, b, c, d, 8, 3);  MD4_R1(d, a, b, c, 9, 7);  MD4_R1(c, d, a, b, 10, 11); MD4_R1(b, c, d, a, 11, 19);
  MD4_R1(a, b, c, d, 12, 3); MD4_R1(d, a, b, c, 13, 7); MD4_R1(c, d, a, b, 14, 11); MD4_R1(b, c, d, a, 15, 19);

  // Round two takes the words by column: 0, 4, 8, 12, then 1, 5, 9, 13 and so on.
  MD4_R2(a, b, c, d, 0, 3);  MD4_R2(d, a, b, c, 4, 5);  MD4_R2(c, d, a, b, 8, 9);   MD4_R2(b, c, d, a, 12, 13);
  MD4_R2(a, b, c, d, 1, 3);  MD4_R2(d, a, b, c, 5, 5);  MD4_R2(c, d, a, b, 9, 9);   MD4_R2(b, c, d, a, 13, 13);
  MD4_R2(a, b, c, d, 2, 3);  MD4_R2(d, a, b, c, 6, 5);  MD4_R2(c, d, a, b, 10, 9);  MD4_R2(b, c, d, a, 14, 13);
  MD4_R2(a, b, c, d, 3, 3);  MD4_R2(d, a, b, c, 7, 5);  MD4_R2(c, d, a, b, 11, 9);  MD4_R2(b, c, d, a, 15, 13);

  // Round three takes them in bit-reversed order: 0, 8, 4, 12, 2, 10, 6, 14, then the odd ones.
  MD4_R3(a, b, c, d, 0, 3);  MD4_R3(d, a, b, c, 8, 9);  MD4_R3(c, d, a, b, 4, 11);  MD4_R3(b, c, d, a, 12, 15);
  MD4_R3(a, b, c, d, 2, 3);  MD4_R3(d, a, b, c, 10, 9); MD4_R3(c, d, a, b, 6, 11);  MD4_R3(b, c, d, a, 14, 15);
  MD4_R3(a, b, c, d, 1, 3);  MD4_R3(d, a, b, c, 9, 9);  MD4_R3(c, d, a, b, 5, 11);  MD4_R3(b, c, d, a, 13, 15);
  MD4_R3(a, b, c, d, 3, 3);  MD4_R3(d, a, b, c, 11, 9); MD4_R3(c, d, a, b, 7, 11);  MD4_R3(b, c, d, a, 15, 15);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef MD4_R3
#undef MD4_R2
#undef MD4_R1
#undef MD4_H
#undef MD4_F

constexpr char kEmptyMd4[] = "31D6CFE0D16AE931B73C59D7E0C089C0";

}  // namespace

void HashMD4::Reset() {
  byteCount_ = 0;
  std::memset(block_, 0, sizeof block_);
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
}

void HashMD4::Update(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  // The bytes already in block_ are counted before byteCount_ grows; FeedBlocks gets that count,
  // and the lambda compresses each whole block it is handed.
  const size_t held = byteCount_ % kBlockSize;
  byteCount_ += length;
  FeedBlocks(block_, held, bytes, length, [this](const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += kBlockSize) Md4Transform(state_, blocks);
  });
}

void HashMD4::Final(uint8_t out[16]) {
  // The bit count is taken before padding, since the padding goes through Update and raises
  // byteCount_.
  const uint64_t bits = byteCount_ * 8;
  const size_t r = byteCount_ % kBlockSize;
  uint8_t padding[128] = {0x80};
  // Padding brings the length to 56 mod 64, leaving room for the 8-byte count: at r = 60 it is 60
  // bytes, reaching 120; at r = 0 it is 56.
  const size_t padLength = (r < 56 ? 56 : 120) - r;
  Update(padding, padLength);
  uint8_t lengthBytes[8];
  std::memcpy(lengthBytes, &bits, 8);
  Update(lengthBytes, 8);
  std::memcpy(out, state_, 16);
  Reset();
}

bool HashMD4::SelfTest() {
  HashMD4 md4;
  uint8_t digest[16];
  md4.Final(digest);
  const std::string computed = ToHex(digest, 16);
  // ToHex writes upper case, like the constant, so a match compares 0.
  const int compared = std::strcmp(kEmptyMd4, computed.c_str());
  ConsolePrintf("%s %s %d\r\n", kEmptyMd4, computed.c_str(), compared);
  return compared == 0;
}

void HashMD4::PrintState() const {
  ConsolePrintf("%d %d %d %d\r\n", static_cast<int32_t>(state_[0]), static_cast<int32_t>(state_[1]),
                static_cast<int32_t>(state_[2]), static_cast<int32_t>(state_[3]));
}
