#pragma once
#include <cstddef>
#include <cstdint>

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

 private:
  uint64_t byteCount_;
  uint32_t state_[5];
  uint8_t block_[64];
};

// Compresses `blocks` consecutive 64-byte blocks into `state`.
using Sha1BlocksFunction = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);
void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
// Needs the SHA extensions with SSSE3 and SSE4.1; only called when the CPU has them.
void Sha1BlocksShaNi(uint32_t state[5], const uint8_t* data, size_t blocks);
bool CpuHasShaNi();
// The variant chosen for this CPU, decided once.
Sha1BlocksFunction Sha1Blocks();
