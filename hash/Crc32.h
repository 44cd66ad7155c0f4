#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of IEEE 802.3: reflected polynomial 0xEDB88320. The caller starts the register
// at 0xFFFFFFFF and complements it at the end.
uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length);
