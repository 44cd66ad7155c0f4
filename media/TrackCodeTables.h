#pragma once
#include <string_view>

// The service's numbers for display shapes and channel layouts, and their names.
namespace track_code_tables {

// Coded (or display) sizes the service knows as 4:3 (10) or 16:9 (20); 4 by 3 and
// 16 by 9 let a caller pass a ratio instead of a size.
struct AspectSize {
  int width;
  int height;
  int id;
};
inline constexpr AspectSize kAspectSizes[] = {
    {4, 3, 10},       {16, 9, 20},      {320, 240, 10},   {352, 240, 10},   {352, 288, 10},
    {384, 288, 10},   {512, 368, 10},   {512, 384, 10},   {576, 432, 10},   {640, 480, 10},
    {640, 352, 20},   {640, 360, 20},   {640, 368, 20},   {704, 384, 20},   {704, 392, 20},
    {704, 396, 20},   {704, 400, 20},   {720, 400, 20},   {960, 540, 20},   {1024, 576, 20},
    {1280, 720, 20},  {1920, 1080, 20}, {1920, 1088, 20},
};
inline constexpr int kAspectOther = 200;

// Channel count -> channel layout id; index is the count.
inline constexpr int kChannelIds[] = {200, 10, 20, 200, 30, 40, 40, 50, 60};
inline constexpr int kChannelOther = 200;

struct IdName {
  int id;
  std::string_view name;
};
inline constexpr IdName kAspectNames[] = {
    {10, "4:3"},    {20, "16:9"},   {30, "1.66:1"}, {40, "1.85:1"},
    {50, "2.00:1"}, {60, "2.21:1"}, {70, "2.35:1"}, {100, "Other"},
};
inline constexpr std::string_view kAspectUnknownName = "Unknown (aka not common)";

inline constexpr IdName kChannelNames[] = {
    {10, "Mono"},         {20, "Stereo"},       {30, "Dolby Surround"}, {40, "5.1 Surround"},
    {50, "6.1 Surround"}, {60, "7.1 Surround"}, {100, "Other"},
};
inline constexpr std::string_view kChannelUnknownName = "Unknown";

// Subtitle kinds by codec number: the first range that holds the number names it.
struct SubtitleKind {
  int first;
  int last;
  std::string_view name;
};
inline constexpr SubtitleKind kSubtitleKinds[] = {
    {513, 513, "unknown"},     {514, 514, "hard"},        {515, 515, "plain soft"},
    {516, 519, "styled soft"}, {520, 521, "image soft"},  {528, 528, "image soft"},
};
inline constexpr std::string_view kSubtitleOtherName = "hard";

}  // namespace track_code_tables
