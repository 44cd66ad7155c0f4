/*
 * Checks the random generator's sequence and range, that the 32-bit tick count advances across a
 * sleep, and the layout of a formatted local time.
 */
#include "platform/Runtime.h"

#include <gtest/gtest.h>

TEST(Runtime, RandIsTheFifteenBitGenerator) {
  // The first values the Windows runtime gives after srand(1).
  RuntimeSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(RuntimeRand(), value);
  // A seed with all bits set still yields only values from 0 to 32767.
  RuntimeSrand(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    const int r = RuntimeRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST(Runtime, TicksMoveWithSleep) {
  const uint32_t start = TickCount32();
  SleepMs(20);
  // Unsigned subtraction works modulo 2^32, so the elapsed time stays right if the counter wraps.
  EXPECT_GE(static_cast<uint32_t>(TickCount32() - start), 20u);
}

TEST(Runtime, LocalTimeIsFormatted) {
  const std::string text = FormatLocalTime("(%Y-%m-%d %H:%M:%S)");
  // "(YYYY-MM-DD HH:MM:SS)" is 21 characters, with the dash after the year at index 5 and the
  // colon after the hour at 14.
  ASSERT_EQ(text.size(), 21u);
  EXPECT_EQ(text.front(), '(');
  EXPECT_EQ(text[5], '-');
  EXPECT_EQ(text[14], ':');
}
