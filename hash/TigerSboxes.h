/*
 * Declares the four 64-bit lookup tables that the Tiger rounds index.
 */
#pragma once
#include <cstdint>

extern const uint64_t kTigerSboxes[4][256];
