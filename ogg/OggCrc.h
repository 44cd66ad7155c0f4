#pragma once
#include <cstddef>
#include <cstdint>

// The CRC of Ogg pages: polynomial 0x04C11DB7, most significant bit first, no
// reflection, no final inversion. `crc` is the value over the bytes before these (0 at
// the start). Large spans are folded with carry-less multiplication where the
// processor has it; the answer is the same either way.
uint32_t OggCrc(uint32_t crc, const uint8_t* data, size_t size);
// The table form alone, for the tests to compare against.
uint32_t OggCrcTable(uint32_t crc, const uint8_t* data, size_t size);
