#include "hash/Tiger.h"

#include <cstring>

#include "hash/ByteOrder.h"
#include "hash/TigerSboxes.h"

namespace {

constexpr uint64_t kInitialState[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};

#define TIGER_T1 kTigerSboxes[0]
#define TIGER_T2 kTigerSboxes[1]
#define TIGER_T3 kTigerSboxes[2]
#define TIGER_T4 kTigerSboxes[3]

#define TIGER_ROUND(a, b, c, x, mul)                                                                      \
  c ^= x;                                                                                                 \
  a -= TIGER_T1[(uint8_t)(c)] ^ TIGER_T2[(uint8_t)((c) >> 16)] ^ TIGER_T3[(uint8_t)((c) >> 32)] ^         \
       TIGER_T4[(uint8_t)((c) >> 48)];                                                                    \
  b += TIGER_T4[(uint8_t)((c) >> 8)] ^ TIGER_T3[(uint8_t)((c) >> 24)] ^ TIGER_T2[(uint8_t)((c) >> 40)] ^   \
       TIGER_T1[(uint8_t)((c) >> 56)];                                                                    \
  b *= mul;

#define TIGER_PASS(a, b, c, mul)      \
  TIGER_ROUND(a, b, c, x0, mul)       \
  TIGER_ROUND(b, c, a, x1, mul)       \
  TIGER_ROUND(c, a, b, x2, mul)       \
  TIGER_ROUND(a, b, c, x3, mul)       \
  TIGER_ROUND(b, c, a, x4, mul)       \
  TIGER_ROUND(c, a, b, x5, mul)       \
  TIGER_ROUND(a, b, c, x6, mul)       \
  TIGER_ROUND(b, c, a, x7, mul)

#define TIGER_KEY_SCHEDULE            \
  x0 -= x7 ^ 0xA5A5A5A5A5A5A5A5ULL;   \
  x1 ^= x0;                           \
  x2 += x1;                           \
  x3 -= x2 ^ ((~x1) << 19);           \
  x4 ^= x3;                           \
  x5 += x4;                           \
  x6 -= x5 ^ ((~x4) >> 23);           \
  x7 ^= x6;                           \
  x0 += x7;                           \
  x1 -= x0 ^ ((~x7) << 19);           \
  x2 ^= x1;                           \
  x3 += x2;                           \
  x4 -= x3 ^ ((~x2) >> 23);           \
  x5 ^= x4;                           \
  x6 += x5;                           \
  x7 -= x6 ^ 0x0123456789ABCDEFULL;

void TigerCompress(uint64_t state[3], const uint8_t* block) {
  uint64_t a = state[0], b = state[1], c = state[2];
  uint64_t x0 = LoadLittle64(block), x1 = LoadLittle64(block + 8), x2 = LoadLittle64(block + 16),
           x3 = LoadLittle64(block + 24), x4 = LoadLittle64(block + 32), x5 = LoadLittle64(block + 40),
           x6 = LoadLittle64(block + 48), x7 = LoadLittle64(block + 56);
  const uint64_t aa = a, bb = b, cc = c;
  TIGER_PASS(a, b, c, 5)
  TIGER_KEY_SCHEDULE
  TIGER_PASS(c, a, b, 7)
  TIGER_KEY_SCHEDULE
  TIGER_PASS(b, c, a, 9)
  state[0] = a ^ aa;
  state[1] = b - bb;
  state[2] = c + cc;
}

#undef TIGER_KEY_SCHEDULE
#undef TIGER_PASS
#undef TIGER_ROUND

}  // namespace

void TigerStart(TigerState& tiger) {
  std::memcpy(tiger.state, kInitialState, sizeof kInitialState);
  tiger.byteCount = 0;
}

void TigerUpdate(TigerState& tiger, const uint8_t* data, size_t length) {
  if (length == 0) return;
  size_t held = tiger.byteCount % 64;
  tiger.byteCount += length;
  if (held != 0) {
    const size_t take = length < 64 - held ? length : 64 - held;
    std::memcpy(tiger.block + held, data, take);
    data += take;
    length -= take;
    if (held + take < 64) return;
    TigerCompress(tiger.state, tiger.block);
  }
  for (; length >= 64; data += 64, length -= 64) TigerCompress(tiger.state, data);
  if (length > 0) std::memcpy(tiger.block, data, length);
}

void TigerFinal(TigerState& tiger, uint8_t digest[24]) {
  const size_t held = tiger.byteCount % 64;
  tiger.block[held] = 0x01;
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
