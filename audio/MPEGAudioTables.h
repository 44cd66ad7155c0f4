#pragma once
#include <cstdint>

// The tables of MPEG audio frame headers (MPEG-1, MPEG-2 low sampling frequencies,
// and the MPEG-2.5 extension). Layers are numbered 0 for I, 1 for II, 2 for III.
namespace mpa_tables {

// Hz, by version bits (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1) and the rate index.
inline constexpr int32_t kSampleRates[4][3] = {
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
};

// kbit/s, by lsf * 3 + layer and the bit-rate index; index 0 is the free format and
// index 15 is forbidden (0 here, rejected before the table is read).
inline constexpr int32_t kBitrates[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // MPEG-1 I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},     // MPEG-1 II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},      // MPEG-1 III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},     // lsf I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // lsf II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},          // lsf III
};

// By lsf and layer.
inline constexpr int32_t kSamplesPerFrame[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};
inline constexpr uint32_t kFrameSizeCoefficients[2][3] = {{12, 144, 144}, {12, 144, 72}};
// Bytes per slot, by layer.
inline constexpr uint32_t kSlotSizes[3] = {4, 1, 1};

// MPEG-1 Layer II: which bit-rate indexes a channel mode may use, as
// {allowed in the stereo modes, allowed in single channel}.
struct LayerIIAllowed {
  bool stereo;
  bool mono;
};
inline constexpr LayerIIAllowed kLayerIIAllowed[16] = {
    {true, true},                                                // free format
    {false, true},  {false, true},  {false, true},  {true, true},  // 32, 48, 56, 64
    {false, true},  {true, true},   {true, true},   {true, true},  // 80, 96, 112, 128
    {true, true},   {true, true},                                // 160, 192
    {true, false},  {true, false},  {true, false},  {true, false},  // 224, 256, 320, 384
    {false, false},                                              // forbidden
};

}  // namespace mpa_tables
