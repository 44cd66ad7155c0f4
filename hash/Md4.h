#pragma once
#include <cstddef>
#include <cstdint>

// MD4 (RFC 1320), the part and root hash of ED2K. Copying an object clones its state.
class HashMD4 {
 public:
  static constexpr int32_t kDigestSize = 16;
  static constexpr int32_t kBlockSize = 64;

  HashMD4() { Reset(); }

  void Update(const uint8_t* bytes, size_t length);
  // Pads, writes the 16-byte result and resets for the next message.
  void Final(uint8_t out[16]);
  void Reset();

  // Hashes no data and prints the expected and computed texts with their comparison.
  static bool SelfTest();
  // Prints the four state words as signed decimals.
  void PrintState() const;

 private:
  uint64_t byteCount_;
  uint32_t state_[4];
  uint8_t block_[kBlockSize];
};
