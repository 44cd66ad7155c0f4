#pragma once
#include <cstdint>
#include <vector>

// Builds bit strings for the H.264 tests: fields MSB first, exp-Golomb codes, and the
// start code and header byte of a NAL unit.
class BitWriter {
 public:
  BitWriter& Bits(uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) Bit((value >> i) & 1);
    return *this;
  }
  BitWriter& Ue(uint64_t value) {
    const uint64_t code = value + 1;
    unsigned length = 0;
    while ((code >> length) > 1) ++length;
    Bits(0, length);
    return Bits(code, length + 1);
  }
  BitWriter& Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Bits(b, 8);
    return *this;
  }
  BitWriter& StartUnit(unsigned type) { return AlignZero().Bits(1, 32).Bits(0, 1).Bits(3, 2).Bits(type, 5); }
  // rbsp_stop_one_bit and zero bits to the byte end.
  BitWriter& Trailing() {
    Bit(1);
    return AlignZero();
  }
  BitWriter& AlignZero() {
    while (bits_ % 8 != 0) Bit(0);
    return *this;
  }
  std::vector<uint8_t> Done() {
    AlignZero();
    return bytes_;
  }

 private:
  void Bit(uint64_t bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;
};
