#pragma once
#include <cstdint>

// Whether MPEG audio data has a variable bit rate: true when two consecutive confirmed
// frames differ in size by 2 bytes or more (1 byte is only the padding). The data is
// the first bytes of a stream's payload; null or short data gives false. Never throws.
bool IsMp3Vbr(const uint8_t* data, int length);
