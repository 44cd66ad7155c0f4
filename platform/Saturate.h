#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// Float-to-integer conversions. A plain cast of NaN, of an infinity or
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

// Sums and differences of byte counts, clamped instead of wrapping.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t SaturatingSubtract(int64_t a, int64_t b) {
  int64_t difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
