/*
 * Computes Tiger digests by streaming (Start, Update, Final), in one shot, or for two 1,024-byte
 * leaves at a time. Every path runs the same 64-byte compression over a three-word chaining state.
 * TigerUpdate keeps a partial block and a byte count in TigerState, and TigerFinal pads with 0x01
 * and the bit length before the last compression. Start must come before any Update, and Final
 * must come last.
 */
#include "hash/Tiger.h"

#include <cstring>

#include "platform/ByteOrder.h"
#include "hash/TigerSboxes.h"

namespace {

// The chaining value every message starts from. TigerStart and TigerLeafPair both copy it in.
constexpr uint64_t kInitialState[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};

// Short names for the four 256-entry tables, so the round macro reads as a list of byte lookups.
#define TIGER_T1 kTigerSboxes[0]
#define TIGER_T2 kTigerSboxes[1]
#define TIGER_T3 kTigerSboxes[2]
#define TIGER_T4 kTigerSboxes[3]

// Every step runs over N independent messages at once: one Tiger round is a chain of
// dependent loads, and interleaving lanes lets the CPU overlap them.
#define TIGER_ROUND(a, b, c, x, mul)                                                                    \
  for (int k = 0; k < N; ++k) {                                                                         \
    c[k] ^= x[k];                                                                                       \
    a[k] -= TIGER_T1[(uint8_t)(c[k])] ^ TIGER_T2[(uint8_t)(c[k] >> 16)] ^ TIGER_T3[(uint8_t)(c[k] >> 32)] ^ \
            TIGER_T4[(uint8_t)(c[k] >> 48)];                                                            \
    b[k] += TIGER_T4[(uint8_t)(c[k] >> 8)] ^ TIGER_T3[(uint8_t)(c[k] >> 24)] ^                           \
            TIGER_T2[(uint8_t)(c[k] >> 40)] ^ TIGER_T1[(uint8_t)(c[k] >> 56)];                          \
    b[k] *= mul;                                                                                        \
  }

// A pass is eight rounds. Each round takes the next message word and turns the roles of a, b and c
// by one place.
#define TIGER_PASS(a, b, c, mul) \
  TIGER_ROUND(a, b, c, x0, mul)  \
  TIGER_ROUND(b, c, a, x1, mul)  \
  TIGER_ROUND(c, a, b, x2, mul)  \
  TIGER_ROUND(a, b, c, x3, mul)  \
  TIGER_ROUND(b, c, a, x4, mul)  \
  TIGER_ROUND(c, a, b, x5, mul)  \
  TIGER_ROUND(a, b, c, x6, mul)  \
  TIGER_ROUND(b, c, a, x7, mul)

// Mixes the eight message words in place between passes. Each step reads words that earlier steps
// have just changed, so the order of the steps cannot change.
#define TIGER_KEY_SCHEDULE                  \
  for (int k = 0; k < N; ++k) {             \
    x0[k] -= x7[k] ^ 0xA5A5A5A5A5A5A5A5ULL; \
    x1[k] ^= x0[k];                         \
    x2[k] += x1[k];                         \
    x3[k] -= x2[k] ^ ((~x1[k]) << 19);      \
    x4[k] ^= x3[k];                         \
    x5[k] += x4[k];                         \
    x6[k] -= x5[k] ^ ((~x4[k]) >> 23);      \
    x7[k] ^= x6[k];                         \
    x0[k] += x7[k];                         \
    x1[k] -= x0[k] ^ ((~x7[k]) << 19);      \
    x2[k] ^= x1[k];                         \
    x3[k] += x2[k];                         \
    x4[k] -= x3[k] ^ ((~x2[k]) >> 23);      \
    x5[k] ^= x4[k];                         \
    x6[k] += x5[k];                         \
    x7[k] -= x6[k] ^ 0x0123456789ABCDEFULL; \
  }

template <int N>
inline void TigerCompressLanes(uint64_t* const (&state)[N], const uint8_t* const (&block)[N]) {
  // aa, bb and cc keep the input state for the feedforward at the end.
  uint64_t a[N], b[N], c[N], aa[N], bb[N], cc[N];
  uint64_t x0[N], x1[N], x2[N], x3[N], x4[N], x5[N], x6[N], x7[N];
  for (int k = 0; k < N; ++k) {
    aa[k] = a[k] = state[k][0];
    bb[k] = b[k] = state[k][1];
    cc[k] = c[k] = state[k][2];
    // The words are loaded little-endian, so the digest does not depend on the host's byte order.
    x0[k] = LoadLittle64(block[k]);
    x1[k] = LoadLittle64(block[k] + 8);
    x2[k] = LoadLittle64(block[k] + 16);
    x3[k] = LoadLittle64(block[k] + 24);
    x4[k] = LoadLittle64(block[k] + 32);
    x5[k] = LoadLittle64(block[k] + 40);
    x6[k] = LoadLittle64(block[k] + 48);
    x7[k] = LoadLittle64(block[k] + 56);
  }
  // Three passes with multipliers 5, 7 and 9. Each pass starts from a rotated register order.
  TIGER_PASS(a, b, c, 5)
  TIGER_KEY_SCHEDULE
  TIGER_PASS(c, a, b, 7)
  TIGER_KEY_SCHEDULE
  TIGER_PASS(b, c, a, 9)
  for (int k = 0; k < N; ++k) {
    // The feedforward combines the state with the saved input using xor, subtract and add, one per
    // word.
    state[k][0] = a[k] ^ aa[k];
    state[k][1] = b[k] - bb[k];
    state[k][2] = c[k] + cc[k];
  }
}

#undef TIGER_KEY_SCHEDULE
#undef TIGER_PASS
#undef TIGER_ROUND

// The single-lane form used by the streaming functions.
void TigerCompress(uint64_t state[3], const uint8_t* block) {
  uint64_t* const states[1] = {state};
  const uint8_t* const blocks[1] = {block};
  TigerCompressLanes<1>(states, blocks);
}

}  // namespace

void TigerStart(TigerState& tiger) {
  std::memcpy(tiger.state, kInitialState, sizeof kInitialState);
  tiger.byteCount = 0;
}

void TigerUpdate(TigerState& tiger, const uint8_t* data, size_t length) {
  // Returning early leaves byteCount unchanged.
  if (length == 0) return;
  // held is the number of bytes already in block. For example, byteCount 100 gives held 36.
  size_t held = tiger.byteCount % 64;
  tiger.byteCount += length;
  if (held != 0) {
    // With held 36 and length 100: take 28 fills the block and it is compressed, one whole 64-byte
    // block follows, and 8 bytes stay buffered.
    const size_t take = length < 64 - held ? length : 64 - held;
    std::memcpy(tiger.block + held, data, take);
    data += take;
    length -= take;
    if (held + take < 64) return;
    TigerCompress(tiger.state, tiger.block);
  }
  // Whole blocks are compressed straight from the caller's buffer without being copied.
  for (; length >= 64; data += 64, length -= 64) TigerCompress(tiger.state, data);
  if (length > 0) std::memcpy(tiger.block, data, length);
}

void TigerFinal(TigerState& tiger, uint8_t digest[24]) {
  const size_t held = tiger.byteCount % 64;
  tiger.block[held] = 0x01;
  // Above 55, the 0x01 byte leaves no room for the 8-byte length at offset 56. For example, held
  // 56 needs a second, padding-only block.
  if (held > 55) {
    std::memset(tiger.block + held + 1, 0, 63 - held);
    TigerCompress(tiger.state, tiger.block);
    std::memset(tiger.block, 0, 56);
  } else {
    std::memset(tiger.block + held + 1, 0, 55 - held);
  }
  StoreLittle64(tiger.block + 56, tiger.byteCount * 8);
  TigerCompress(tiger.state, tiger.block);
  for (int i = 0; i < 3; ++i) StoreLittle64(digest + 8 * i, tiger.state[i]);
}

void TigerHash(const uint8_t* data, size_t length, uint8_t digest[24]) {
  TigerState tiger;
  TigerStart(tiger);
  TigerUpdate(tiger, data, length);
  TigerFinal(tiger, digest);
}

void TigerLeafPair(const uint8_t* first, const uint8_t* second, uint8_t firstDigest[24], uint8_t secondDigest[24]) {
  // The message of a leaf is 0x00 and 1,024 bytes: block 0 is the prefix byte and the
  // first 63 data bytes, blocks 1 to 15 lie in the data one byte early, block 16 holds
  // the last data byte, the padding and the bit length.
  uint8_t head[2][64], tail[2][64] = {};
  const uint8_t* data[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    head[k][0] = 0x00;
    std::memcpy(head[k] + 1, data[k], 63);
    // Block 16 starts at message byte 1,024, which is data byte 1,023. The zero-initialised tail
    // already holds the zero padding.
    tail[k][0] = data[k][1023];
    tail[k][1] = 0x01;
    // The message is 1,025 bytes, so the final block holds 1 byte, then 0x01 at index 1 and the
    // bit length 8,200.
    StoreLittle64(tail[k] + 56, 1025 * 8);
  }
  uint64_t state[2][3];
  std::memcpy(state[0], kInitialState, sizeof kInitialState);
  std::memcpy(state[1], kInitialState, sizeof kInitialState);
  uint64_t* const states[2] = {state[0], state[1]};
  {
    const uint8_t* const blocks[2] = {head[0], head[1]};
    TigerCompressLanes<2>(states, blocks);
  }
  // Block j begins at message offset 64j, that is data offset 64j-1. For j = 15 it covers data
  // bytes 959 to 1,022. Both inputs must have 1,024 readable bytes.
  for (int j = 1; j < 16; ++j) {
    const uint8_t* const blocks[2] = {first + 64 * j - 1, second + 64 * j - 1};
    TigerCompressLanes<2>(states, blocks);
  }
  {
    const uint8_t* const blocks[2] = {tail[0], tail[1]};
    TigerCompressLanes<2>(states, blocks);
  }
  for (int i = 0; i < 3; ++i) {
    StoreLittle64(firstDigest + 8 * i, state[0][i]);
    StoreLittle64(secondDigest + 8 * i, state[1][i]);
  }
}
