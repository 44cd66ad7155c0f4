#include "matroska/MatroskaTrackInfo.h"

#include <cmath>
#include <limits>

float MatroskaSegmentInfo::GetDuration() const {
  return static_cast<float>(static_cast<double>(timecodeScale) * duration / 1000000000.0);
}

void MatroskaTrackInfo::SetTrackTimecodeScale(double value) {
  // A scale of 0 (or worse) would divide every duration by zero.
  if (std::isfinite(value) && value > 0) trackTimecodeScale = value;
}

uint32_t MatroskaTrackInfo::GetDurationFromBlocks() const {
  if (blockTimecodes.empty()) return 0;
  const double span = static_cast<double>(blockTimecodes.back()) -
                      static_cast<double>(blockTimecodes.front());
  const double milliseconds = std::trunc(span / (trackTimecodeScale * 1000000.0));
  // Out-of-range quotients (a hostile scale) saturate before the 32-bit wrap.
  constexpr double kLimit = 9.2e18;
  if (!(std::fabs(milliseconds) < kLimit)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(milliseconds));
}
