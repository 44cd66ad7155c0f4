#pragma once
#include <array>

// Thresholds of the fingerprint, in single precision as the service computes them.

// Band-shape levels: a band's fit below T1 is level 0, below T2 level 1, below T3
// level 2, else 3. Index 0 is band 1.
inline constexpr std::array<float, 16> kFitThreshold1 = {
    0.4273f, 0.4233f, 0.3827f, 0.3783f, 0.3848f, 0.3726f, 0.3669f, 0.35f,
    0.344f,  0.3281f, 0.3256f, 0.3148f, 0.3091f, 0.3031f, 0.334f,  0.566f};
inline constexpr std::array<float, 16> kFitThreshold2 = {
    0.53f,   0.5267f, 0.48f,   0.4765f, 0.4853f, 0.4711f, 0.4635f, 0.443f,
    0.4356f, 0.4147f, 0.4117f, 0.3993f, 0.3892f, 0.3825f, 0.4151f, 0.6249f};
inline constexpr std::array<float, 16> kFitThreshold3 = {
    0.6216f, 0.622f,  0.5754f, 0.5736f, 0.5838f, 0.5699f, 0.5595f, 0.5374f,
    0.5281f, 0.5032f, 0.4983f, 0.485f,  0.4674f, 0.4612f, 0.4929f, 0.6746f};

// Dominant-line thresholds in Hz, ascending: the index of a frame is the first
// threshold above its strongest frequency, 63 when none is.
inline constexpr std::array<float, 63> kDominantLineHz = {
    15.63f,  40.04f,  44.92f,  48.83f,  50.78f,  52.73f,  54.69f,  57.62f,  59.57f,  62.5f,   64.45f,
    66.41f,  69.34f,  71.29f,  73.24f,  74.22f,  77.15f,  79.1f,   82.03f,  83.01f,  83.98f,  86.91f,
    87.89f,  91.8f,   93.75f,  97.66f,  98.63f,  99.61f,  103.52f, 105.47f, 109.38f, 110.35f, 111.33f,
    116.21f, 119.14f, 123.05f, 125.f,   130.86f, 134.77f, 140.63f, 146.48f, 151.37f, 159.18f, 165.04f,
    171.88f, 182.62f, 195.31f, 201.17f, 218.75f, 228.52f, 247.07f, 262.7f,  291.02f, 310.61f, 333.98f,
    372.07f, 414.06f, 461.91f, 523.44f, 592.77f, 699.22f, 868.16f, 1176.76f};
