#pragma once
#include <cstddef>
#include <cstdint>

// Tiger, the 192-bit hash with the 0x01 padding byte (not Tiger2's 0x80).
struct TigerState {
  uint8_t block[64];
  uint64_t state[3];
  uint64_t byteCount;
};

void TigerStart(TigerState& tiger);
void TigerUpdate(TigerState& tiger, const uint8_t* data, size_t length);
void TigerFinal(TigerState& tiger, uint8_t digest[24]);

// One whole message at once: the leaf and node hashes of the tree use this.
void TigerHash(const uint8_t* data, size_t length, uint8_t digest[24]);

// The leaf hashes Tiger(0x00 followed by 1,024 bytes) of two full leaves, computed side
// by side; equal to two TigerHash calls on those messages, only faster.
void TigerLeafPair(const uint8_t* first, const uint8_t* second, uint8_t firstDigest[24], uint8_t secondDigest[24]);
