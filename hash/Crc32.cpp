/*
 * Updates a CRC-32 register sixteen bytes per step through the shared tables, then byte by byte
 * for the remaining 0 to 15 bytes.
 */
#include "hash/Crc32.h"

#include <cstring>

#include "hash/Crc32Table.h"

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length) {
  const auto& t = kCrc32Tables;
  // Sixteen bytes per step; the hosts we build for are little-endian.
  while (length >= 16) {
    uint32_t w[4];
    std::memcpy(w, bytes, 16);
    // The register joins the first four bytes; byte j of the sixteen uses table 15 - j, since 15 -
    // j bytes follow it.
    const uint32_t a = w[0] ^ crc, b = w[1], c = w[2], d = w[3];
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    bytes += 16;
    length -= 16;
  }
  for (; length > 0; --length) crc = (crc >> 8) ^ t[0][(crc ^ *bytes++) & 0xFF];
  return crc;
}
