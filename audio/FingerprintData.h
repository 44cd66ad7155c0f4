#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The 424-byte fingerprint that the music service compares. It is a wire format
// (sent inside the fingerprint report), so it is kept as little-endian bytes.
inline constexpr std::size_t kFingerprintDataSize = 424;
using FingerprintData = std::array<uint8_t, kFingerprintDataSize>;

// Byte offsets of the fields.
inline constexpr std::size_t kFingerprintVersionOffset = 0;       // int16, always 0
inline constexpr std::size_t kFingerprintLengthOffset = 2;        // int32, hundredths of a second
inline constexpr std::size_t kFingerprintAverageFitOffset = 6;    // int16
inline constexpr std::size_t kFingerprintAverageLineOffset = 8;   // int16
inline constexpr std::size_t kFingerprintLevelsOffset = 10;       // 87 frames x 4 bytes
inline constexpr std::size_t kFingerprintLinesOffset = 358;       // 88 six-bit values in 66 bytes
