#include "hash/Sha1.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "hash/BlockFeed.h"
#include "hash/Sha1Steps.h"
#include "hash/Sha1Testing.h"
#include "platform/ByteOrder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

template <int Chains>
void PortableBlocks(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    // The message schedule in a window of 16 words: word t is read when step t needs
    // it, and from step 16 on each word takes the place of the one 16 steps back.
    uint32_t w[16];
    const auto wk = [&w, data](auto step) {
      constexpr int t = decltype(step)::value;
      if constexpr (t < 16) {
        w[t] = LoadBig32(data + 4 * t);
      } else {
        w[t & 15] = Sha1Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
      }
      return w[t & 15] + kSha1K[t / 20];
    };
    Sha1BlockSteps<Chains>(first, second, wk, [](auto) {});
  }
}

}  // namespace

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
  PortableBlocks<1>(state, nullptr, data, blocks);
}

void Sha1BlocksTwoStatesPortable(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks) {
  PortableBlocks<2>(first, second, data, blocks);
}

namespace {

struct CpuFeatures {
  bool ssse3 = false;
  bool sse41 = false;
  bool sha = false;
  bool avx2 = false;  // with BMI1 and BMI2, and the OS saving the vector registers
};

CpuFeatures ReadCpuFeatures() {
  CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.ssse3 = (ecx & (1u << 9)) != 0;
  f.sse41 = (ecx & (1u << 19)) != 0;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  // AVX registers are usable only when the OS saves them on a switch: XCR0 must have
  // the SSE and AVX state bits.
  bool osSavesAvx = false;
  if (osxsave && avx) {
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    osSavesAvx = (xcr0 & 6u) == 6u;
  }
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  f.sha = (ebx & (1u << 29)) != 0;
  const bool bmi1 = (ebx & (1u << 3)) != 0;
  const bool bmi2 = (ebx & (1u << 8)) != 0;
  f.avx2 = osSavesAvx && (ebx & (1u << 5)) != 0 && bmi1 && bmi2;
#endif
  return f;
}

const CpuFeatures& Features() {
  static const CpuFeatures features = ReadCpuFeatures();
  return features;
}

bool RunsEverywhere() { return true; }

// Best first: the choice is the first one this CPU runs.
constexpr Sha1Path kPaths[] = {
#if defined(__x86_64__) || defined(__i386__)
    {"sha-ni", Sha1BlocksShaNi, Sha1BlocksTwoStatesShaNi, CpuHasShaNi, true},
    {"avx2", Sha1BlocksAvx2, Sha1BlocksTwoStatesAvx2, CpuHasAvx2, false},
    {"ssse3", Sha1BlocksSsse3, Sha1BlocksTwoStatesSsse3, CpuHasSsse3, false},
#endif
    {"portable", Sha1BlocksPortable, Sha1BlocksTwoStatesPortable, RunsEverywhere, false},
};

const Sha1Path* BestPath(bool shaExtensions) {
  for (const Sha1Path& path : kPaths)
    if ((shaExtensions || !path.shaExtensions) && path.runsHere()) return &path;
  return &kPaths[std::size(kPaths) - 1];
}

// Null until the first block is hashed; then the path of this CPU, or the one a bench
// or test asked for.
std::atomic<const Sha1Path*> chosenPath{nullptr};

const Sha1Path& ChosenPath() {
  const Sha1Path* path = chosenPath.load(std::memory_order_relaxed);
  if (path == nullptr) {
    path = BestPath(true);
    chosenPath.store(path, std::memory_order_relaxed);
  }
  return *path;
}

}  // namespace

bool CpuHasShaNi() { return Features().ssse3 && Features().sse41 && Features().sha; }
bool CpuHasSsse3() { return Features().ssse3; }
bool CpuHasAvx2() { return Features().avx2; }

std::span<const Sha1Path> Sha1Paths() { return kPaths; }

Sha1BlocksFunction Sha1Blocks() { return ChosenPath().blocks; }
Sha1BlocksTwoStatesFunction Sha1BlocksTwoStates() { return ChosenPath().twoStates; }

namespace sha1_testing {

bool UsePath(std::string_view name) {
  for (const Sha1Path& path : kPaths) {
    if (path.name == name && path.runsHere()) {
      chosenPath.store(&path);
      return true;
    }
  }
  return false;
}

std::string_view UseBestPath(bool shaExtensions) {
  const Sha1Path* path = BestPath(shaExtensions);
  chosenPath.store(path);
  return path->name;
}

std::string_view PathInUse() { return ChosenPath().name; }

}  // namespace sha1_testing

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

void CSHA::UpdateTogether(CSHA& first, CSHA& second, const uint8_t* bytes, uint32_t length) {
  const auto each = [&first, &second](const uint8_t* part, uint32_t size) {
    first.Update(part, size);
    second.Update(part, size);
  };
  const size_t held = first.byteCount_ % 64;
  if (held != second.byteCount_ % 64) return each(bytes, length);
  // The unfinished block and the tail are the same bytes in both: each takes them on
  // its own, and only the whole blocks in between are compressed together.
  const uint32_t head = held == 0 ? 0 : std::min<uint32_t>(length, static_cast<uint32_t>(64 - held));
  each(bytes, head);
  bytes += head;
  length -= head;
  const size_t blocks = length / 64;
  if (blocks > 0) {
    Sha1BlocksTwoStates()(first.state_, second.state_, bytes, blocks);
    first.byteCount_ += 64 * blocks;
    second.byteCount_ += 64 * blocks;
    bytes += 64 * blocks;
    length -= static_cast<uint32_t>(64 * blocks);
  }
  each(bytes, length);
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
