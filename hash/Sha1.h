#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The hash interface of the AICH tree; SHA-1 is its one algorithm.
class CAICHHashAlgo {
 public:
  virtual ~CAICHHashAlgo() = default;
  virtual void Reset() = 0;
  virtual void Update(const uint8_t* bytes, uint32_t length) = 0;
  // Pads and writes the hash; does not reset.
  virtual void Final(uint8_t out[20]) = 0;
  virtual void GetHash(uint8_t out[20]) const = 0;
};

// SHA-1 (FIPS 180-1). Copyable: the AICH digest keeps a copy to undo a rejected part.
class CSHA final : public CAICHHashAlgo {
 public:
  CSHA() { Reset(); }
  void Reset() override;
  void Update(const uint8_t* bytes, uint32_t length) override;
  void Final(uint8_t out[20]) override;
  void GetHash(uint8_t out[20]) const override;
  // Feeds the same bytes to two hashes. While both hold the same number of bytes of an
  // unfinished block, each whole block goes through one compression that takes both
  // states (see Sha1BlocksTwoStates); otherwise each is fed on its own.
  static void UpdateTogether(CSHA& first, CSHA& second, const uint8_t* bytes, uint32_t length);

 private:
  uint64_t byteCount_;
  uint32_t state_[5];
  uint8_t block_[64];
};

// Compresses `blocks` consecutive 64-byte blocks into `state`.
using Sha1BlocksFunction = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);
// The plain code: runs everywhere, and every other way must give what it gives.
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
// Needs the SHA extensions with SSSE3 and SSE4.1; only called when the CPU has them.
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks);
// The plain steps with the message schedule computed in vector registers: four words
// at a time with SSSE3, or with AVX2 the words of two blocks at once (AVX2 also needs
// BMI1 and BMI2). Only called when the CPU has what they need.
void Sha1BlocksSsse3(uint32_t state[5], const uint8_t* data, size_t blocks);
void Sha1BlocksAvx2(uint32_t state[5], const uint8_t* data, size_t blocks);
// The same blocks into two independent states at once: the message schedule is made
// once, and the two chains' steps are interleaved. Each gives what two calls of its
// one-state path give.
using Sha1BlocksTwoStatesFunction = void (*)(uint32_t first[5], uint32_t second[5], const uint8_t* data,
                                             size_t blocks);
void Sha1BlocksTwoStatesPortable(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks);
void Sha1BlocksTwoStatesShaNi(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks);
void Sha1BlocksTwoStatesSsse3(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks);
void Sha1BlocksTwoStatesAvx2(uint32_t first[5], uint32_t second[5], const uint8_t* data, size_t blocks);
bool CpuHasShaNi();
bool CpuHasSsse3();
bool CpuHasAvx2();

// One way of compressing the blocks.
struct Sha1Path {
  std::string_view name;
  Sha1BlocksFunction blocks;
  Sha1BlocksTwoStatesFunction twoStates;
  bool (*runsHere)();
  bool shaExtensions;  // it is the path of the CPU's SHA extensions
};
// Every way built into this program, the preferred first; the last is the plain code.
std::span<const Sha1Path> Sha1Paths();
// The first path of that list that this CPU runs, decided at the first call.
Sha1BlocksFunction Sha1Blocks();
Sha1BlocksTwoStatesFunction Sha1BlocksTwoStates();
