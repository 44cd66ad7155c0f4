#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Saturate.h"

// Float-to-integer conversions of the reports. A plain cast of NaN, of an infinity or
// of a value beyond the target's range is undefined; these truncate toward zero,
// clamp to the target's range, and give 0 for NaN.
template <typename Int>
Int SaturatingTruncate(double value) {
  if (std::isnan(value)) return 0;
  // Both limits are exact powers of two (or one less), so comparing against the
  // double of max()+1 is exact.
  constexpr double kTop = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  constexpr double kBottom = static_cast<double>(std::numeric_limits<Int>::min());
  if (value >= kTop) return std::numeric_limits<Int>::max();
  if (value <= kBottom) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

inline int32_t TruncateToInt32(double value) { return SaturatingTruncate<int32_t>(value); }
inline int64_t TruncateToInt64(double value) { return SaturatingTruncate<int64_t>(value); }
