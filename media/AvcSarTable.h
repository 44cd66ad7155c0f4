#pragma once
#include <cstdint>

// Sample aspect ratios of H.264 by aspect_ratio_idc, rows 0 to 13; row 0 is the
// unknown ratio. 255 (Extended_SAR) carries its own.
struct AvcSampleAspect {
  uint16_t width;
  uint16_t height;
};

inline constexpr AvcSampleAspect kAvcSampleAspects[] = {
    {0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11},
    {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99},
};

inline constexpr uint32_t kAvcExtendedSar = 255;
