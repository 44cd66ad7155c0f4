#pragma once
#include <cstdint>
#include <string>

#include "audio/FingerprintData.h"

// Starts and stops the mp3 decoder library, once per run.
void DecoderInit();
void DecoderExit();

// Decodes the mp3 file into the fingerprint engine. 424 when `out` holds a complete
// fingerprint, else 0 (the reason is printed). `duration` is the song length in
// hundredths of a second; 0 means nothing is decoded.
int GenerateFingerprint(const std::string& path, uint8_t* out, int32_t duration);
