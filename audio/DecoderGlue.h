#pragma once
#include <cstddef>

// Size of the fingerprint block that the mp3 mode fills and sends.
inline constexpr std::size_t kFingerprintDataSize = 424;

// Starts and stops the mp3 decoder library, once per run.
void DecoderInit();
void DecoderExit();
