#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// Big-endian bit reader over a byte buffer, for the H.264 headers. Every read is
// bounded: asking for more bits than are left gives 0, drops what was left and sets
// the underrun flag, so a parser over truncated data simply runs into zeros.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // n from 1 to 32; 0 (and nothing read) for any other n.
  uint32_t Read(unsigned n);
  // Moves on by n bits, with the same rule when fewer are left.
  void Skip(uint64_t n);
  // Reads the rest of the current byte.
  void Align();

  uint64_t BitsLeft() const { return bytes_.size() * 8 - position_; }
  bool Underrun() const { return underrun_; }

 private:
  void DropAll();

  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;  // in bits
  bool underrun_ = false;
};
