/*
 * Bounded big-endian bit reads, with position_ counted in bits; any request past the end drops
 * everything that is left.
 */
#include "media/BitReader.h"

void BitReader::DropAll() {
  position_ = bytes_.size() * 8;
  underrun_ = true;
}

uint32_t BitReader::Read(unsigned n) {
  if (n == 0 || n > 32) return 0;
  if (n > BitsLeft()) {
    DropAll();
    return 0;
  }
  uint64_t value = 0;
  for (unsigned done = 0; done < n;) {
    const uint8_t byte = bytes_[position_ / 8];
    const unsigned offset = position_ % 8;
    // Takes the smaller of this byte's remaining bits and the bits still needed: at bit 6, a 4-bit
    // read takes 2 bits here, then 2 from the top of the next byte.
    const unsigned take = (8 - offset < n - done) ? 8 - offset : n - done;
    const unsigned bits = (byte >> (8 - offset - take)) & ((1u << take) - 1);
    value = (value << take) | bits;
    done += take;
    position_ += take;
  }
  return static_cast<uint32_t>(value);
}

void BitReader::Skip(uint64_t n) {
  if (n > BitsLeft()) {
    DropAll();
    return;
  }
  position_ += n;
}

void BitReader::Align() {
  const unsigned offset = position_ % 8;
  if (offset != 0) Read(8 - offset);
}
