#include "hash/Sha1.h"

#include <cstring>

#include "hash/BlockFeed.h"
#include "platform/ByteOrder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBig32(data + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#define SHA1_W(i) (w[(i) & 15] = Rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_STEP(f, k, wi)                        \
  {                                                \
    const uint32_t t = Rotl32(a, 5) + (f) + e + (k) + (wi); \
    e = d;                                         \
    d = c;                                         \
    c = Rotl32(b, 30);                               \
    b = a;                                         \
    a = t;                                         \
  }
    for (int i = 0; i < 16; ++i) SHA1_STEP((d ^ (b & (c ^ d))), 0x5A827999u, w[i])
    for (int i = 16; i < 20; ++i) SHA1_STEP((d ^ (b & (c ^ d))), 0x5A827999u, SHA1_W(i))
    for (int i = 20; i < 40; ++i) SHA1_STEP((b ^ c ^ d), 0x6ED9EBA1u, SHA1_W(i))
    for (int i = 40; i < 60; ++i) SHA1_STEP(((b & c) | (d & (b | c))), 0x8F1BBCDCu, SHA1_W(i))
    for (int i = 60; i < 80; ++i) SHA1_STEP((b ^ c ^ d), 0xCA62C1D6u, SHA1_W(i))
#undef SHA1_STEP
#undef SHA1_W
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

bool CpuHasShaNi() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}

Sha1BlocksFunction Sha1Blocks() {
#if defined(__x86_64__) || defined(__i386__)
  static const Sha1BlocksFunction chosen = CpuHasShaNi() ? Sha1BlocksShaNi : Sha1BlocksPortable;
#else
  static const Sha1BlocksFunction chosen = Sha1BlocksPortable;
#endif
  return chosen;
}

void CSHA::Reset() {
  byteCount_ = 0;
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  state_[4] = 0xC3D2E1F0u;
}

void CSHA::Update(const uint8_t* bytes, uint32_t length) {
  if (length == 0) return;
  const size_t held = byteCount_ % 64;
  byteCount_ += length;
  const Sha1BlocksFunction compress = Sha1Blocks();
  FeedBlocks(block_, held, bytes, length,
             [this, compress](const uint8_t* blocks, size_t count) { compress(state_, blocks, count); });
}

void CSHA::Final(uint8_t out[20]) {
  const uint64_t bits = byteCount_ * 8;
  const size_t held = byteCount_ % 64;
  uint8_t padding[72] = {0x80};
  const size_t padLength = (held < 56 ? 56 : 120) - held;
  uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = uint8_t(bits >> (56 - 8 * i));
  Update(padding, static_cast<uint32_t>(padLength));
  Update(lengthBytes, 8);
  GetHash(out);
}

void CSHA::GetHash(uint8_t out[20]) const {
  for (int i = 0; i < 5; ++i) StoreBig32(out + 4 * i, state_[i]);
}
