/*
 * Writes digest bytes as upper-case base32 or hex, most significant bits first.
 */
#include "hash/HashText.h"

namespace {
constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

std::string ToBase32(const uint8_t* bytes, size_t count) {
  std::string text;
  text.reserve((count * 8 + 4) / 5);
  uint32_t bits = 0;  // pending bits, most significant first
  int pending = 0;
  for (size_t i = 0; i < count; ++i) {
    // Bits shifted out of the word are already used; only the low pending bits, at most 12, are
    // read.
    bits = (bits << 8) | bytes[i];
    pending += 8;
    while (pending >= 5) {
      pending -= 5;
      text.push_back(kBase32Alphabet[(bits >> pending) & 31]);
    }
  }
  // Leftover bits are zero-filled on the right: one byte gives two characters, its top 5 bits and
  // then its last 3 shifted left by 2.
  if (pending > 0) text.push_back(kBase32Alphabet[(bits << (5 - pending)) & 31]);
  return text;
}

void WriteHex(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
}

std::string ToHex(const uint8_t* bytes, size_t count) {
  std::string text(2 * count, '\0');
  WriteHex(bytes, count, text.data());
  return text;
}
