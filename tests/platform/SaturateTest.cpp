/*
 * Checks that double-to-integer conversions truncate toward zero and clamp to the type's range,
 * with NaN giving 0. Also checks that 64-bit add and subtract stop at the limits instead of
 * wrapping.
 */
#include "platform/Saturate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Saturate, ConversionsClampAndGiveZeroForNaN) {
  EXPECT_EQ(TruncateToInt32(kNaN), 0);
  EXPECT_EQ(TruncateToInt32(kInf), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-kInf), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(3e9), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-3e9), INT32_MIN);
  // The fraction is cut off, so the value lands exactly on INT32_MAX rather than past it.
  EXPECT_EQ(TruncateToInt32(2147483647.9), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(2.9), 2);
  EXPECT_EQ(TruncateToInt32(64000.5), 64000);
  EXPECT_EQ(TruncateToInt32(-2.9), -2);
  // 9223372036854775808.0 is 2^63, one above INT64_MAX, so it must clamp.
  EXPECT_EQ(TruncateToInt64(9223372036854775808.0), INT64_MAX);
  // -2^63 is exactly INT64_MIN, so this one converts without clamping.
  EXPECT_EQ(TruncateToInt64(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(TruncateToInt64(1e30), INT64_MAX);
  EXPECT_EQ(TruncateToInt64(5e9), 5000000000);
  EXPECT_EQ(SaturatingAdd(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(SaturatingSubtract(INT64_MIN, 1), INT64_MIN);
  EXPECT_EQ(SaturatingSubtract(10, 3), 7);
}

}  // namespace
