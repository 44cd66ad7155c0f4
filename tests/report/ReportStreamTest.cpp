/*
 * Pins the low-level text output that every report relies on: how FormatReportNumber spells
 * numbers, how the ReportStream writers behave, and what the PrintDuration, PrintSize and warning
 * helpers print. Exponents have three digits ("1.33e+003"), non-finite values print as inf, -inf
 * or nan in both notations, and the decimal point does not depend on LC_NUMERIC. A ReportStream
 * keeps its notation and precision until they are changed, and PrintSize leaves the stream in
 * fixed notation at two decimals. The report tests depend on that carry-over.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "report/ReportLines.h"
#include "report/ReportStream.h"

namespace {

using Notation = ReportStream::Notation;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
  double value;
  Notation notation;
  int precision;
  const char* text;
};

TEST(ReportNumber, FormatsLikeTheReportsAlwaysDid) {
  // In general notation the precision counts significant digits: 1325.48 at 3 becomes 1.33e+003,
  // and 23.976f at 3 rounds to 24. Exponent form starts once the exponent falls below -4 (0.00001)
  // or reaches the precision (123456789 at 6). In fixed notation the precision counts decimals, so
  // 1.5e-7 prints as 0.00.
  const NumberCase cases[] = {
      {1325.48, Notation::General, 6, "1325.48"},
      {1325.48, Notation::General, 3, "1.33e+003"},
      {23.976f, Notation::General, 6, "23.976"},
      {23.976f, Notation::General, 3, "24"},
      {128, Notation::General, 3, "128"},
      {0.0001, Notation::General, 6, "0.0001"},
      {0.00001, Notation::General, 6, "1e-005"},
      {123456789, Notation::General, 6, "1.23457e+008"},
      {1e100, Notation::General, 6, "1e+100"},
      {-1.5e-300, Notation::General, 6, "-1.5e-300"},
      {0, Notation::General, 6, "0"},
      {-2.5, Notation::General, 6, "-2.5"},
      {1.5, Notation::Fixed, 2, "1.50"},
      {-0.5, Notation::Fixed, 2, "-0.50"},
      {23.976f, Notation::Fixed, 6, "23.976000"},
      {1e20, Notation::Fixed, 2, "100000000000000000000.00"},
      {1.5e-7, Notation::Fixed, 2, "0.00"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(FormatReportNumber(c.value, c.notation, c.precision), c.text) << c.value << " p" << c.precision;
  }
}

TEST(ReportNumber, NonFiniteValuesHaveOneFormInBothNotations) {
  for (Notation notation : {Notation::General, Notation::Fixed}) {
    EXPECT_EQ(FormatReportNumber(kInf, notation, 2), "inf");
    EXPECT_EQ(FormatReportNumber(-kInf, notation, 2), "-inf");
    EXPECT_EQ(FormatReportNumber(kNaN, notation, 2), "nan");
    // A negative NaN loses its sign.
    EXPECT_EQ(FormatReportNumber(-kNaN, notation, 2), "nan");
  }
}

TEST(ReportNumber, DecimalPointIgnoresTheLocale) {
  const char* chosen = nullptr;
  // The first of these locales that setlocale accepts is used. All of them write a decimal comma.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  std::string general = FormatReportNumber(23.976, Notation::General, 6);
  std::string fixed = FormatReportNumber(1.5, Notation::Fixed, 2);
  // Both numbers are formatted while the comma locale is active, and LC_NUMERIC is reset to "C"
  // before the checks so later tests run under the default.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(general, "23.976");
  EXPECT_EQ(fixed, "1.50");
}

TEST(ReportStream, FormatCarriesFromValueToValue) {
  ReportStream s;
  s << 1.5 << ' ';
  s.SetFixed(2);
  // After SetFixed(2), doubles print with two decimals while the integer 7 is unaffected.
  s << 1.5 << ' ' << 7 << ' ';
  s.SetPrecision(6);  // notation kept
  // Floats follow the same format, so 2.25f prints as 2.250000.
  s << 1.5 << ' ' << 2.25f;
  EXPECT_EQ(s.str(), "1.5 1.50 7 1.500000 2.250000");
  EXPECT_EQ(s.notation(), Notation::Fixed);
  EXPECT_EQ(s.precision(), 6);
}

TEST(ReportStream, IntegersBooleansAndPadding) {
  ReportStream s;
  // Booleans print as 1 and 0, so true followed by false gives "10".
  s << -7 << ' ' << int64_t{5000000000} << ' ' << true << false << ' ';
  // Zero filling pads to the given width: 5 becomes "05", 100 keeps all three digits, and -5
  // already fills two characters. Blank filling pads with spaces in the same way.
  s.WriteZeroFilled(5, 2);
  s << ' ';
  s.WriteZeroFilled(100, 2);
  s << ' ';
  s.WriteZeroFilled(-5, 2);
  s << '|';
  s.WriteBlankFilled(3, 2);
  s << '|';
  s.WriteBlankFilled(12, 2);
  EXPECT_EQ(s.str(), "-7 5000000000 10 05 100 -5| 3|12");
}

// Prints with the prefix "d: " and a trailing newline. withSeconds appends the raw seconds in
// parentheses.
std::string Duration(float seconds, bool withSeconds = false) {
  ReportStream s;
  PrintDuration(s, seconds, "d: ", true, withSeconds);
  return s.str();
}

TEST(PrintDuration, RoundsSecondsAndPadsFields) {
  // Seconds are rounded to the nearest whole second, so 59.5 becomes one minute and 3599.4 stays
  // at 59:59. At 360000 seconds the hour field grows to three digits.
  EXPECT_EQ(Duration(59.5f), "d: 00:01:00\n");
  EXPECT_EQ(Duration(3599.4f), "d: 00:59:59\n");
  EXPECT_EQ(Duration(360000), "d: 100:00:00\n");
  EXPECT_EQ(Duration(0), "d: 00:00:00\n");
  EXPECT_EQ(Duration(1325.48f, true), "d: 00:22:05 (1325.48)\n");
  // Non-finite seconds saturate instead of being undefined.
  EXPECT_EQ(Duration(std::nanf(""), true), "d: 00:00:00 (nan)\n");
  // 596523 hours, 14 minutes and 7 seconds come to 2147483647 seconds, the largest 32-bit int,
  // which is where infinity saturates.
  EXPECT_EQ(Duration(std::numeric_limits<float>::infinity(), true), "d: 596523:14:07 (inf)\n");
  ReportStream noNewline;
  PrintDuration(noNewline, 61, "", false, false);
  EXPECT_EQ(noNewline.str(), "00:01:01");
}

TEST(PrintSize, ThresholdsUnitsAndOddValues) {
  // Units step by 1024 once the absolute value reaches 1000, so 1000 shows as 0.98 KB (1000/1024).
  // 1e22 divided by 1024 six times gives 8673.62 EB.
  const std::pair<double, const char*> cases[] = {
      {0, "0.00 B (0)"},
      {999, "999.00 B (999)"},
      {1000, "0.98 KB (1000)"},
      {1536, "1.50 KB (1536)"},
      {-2048, "-2.00 KB (-2048)"},
      {-1000, "-0.98 KB (-1000)"},
      {1048576, "1.00 MB (1048576)"},
      {5368709120.0, "5.00 GB (5368709120)"},
      // Beyond the last unit the value stays in EB; the exact figure saturates.
      {1e22, "8673.62 EB (9223372036854775807)"},
      {kInf, "inf B (inf)"},
      {-kInf, "-inf B (-inf)"},
      {kNaN, "nan B (nan)"},
  };
  for (const auto& [value, text] : cases) {
    ReportStream s;
    PrintSize(s, value, "", false);
    EXPECT_EQ(s.str(), text) << value;
  }
  ReportStream s;
  PrintSize(s, 12, "  size: ", true);
  EXPECT_EQ(s.str(), "  size: 12.00 B (12)\n");
  EXPECT_EQ(s.notation(), Notation::Fixed);
  // PrintSize leaves the stream in fixed notation at precision 2, which later values inherit.
  EXPECT_EQ(s.precision(), 2);
}

TEST(ReportWarnings, ReturnCodeLines) {
  ReportStream s;
  // Code 0 prints nothing and returns false. Negative and positive codes print different lines,
  // each ending with the code in parentheses.
  EXPECT_FALSE(PrintReturnCodeWarning(0, s));
  EXPECT_EQ(s.str(), "");
  EXPECT_TRUE(PrintReturnCodeWarning(-6, s));
  EXPECT_TRUE(PrintReturnCodeWarning(3, s));
  EXPECT_EQ(s.str(),
            " WARNING: This file is most likely corrupt. The numbers cannot be trusted. (-6)\n"
            " WARNING: It's something funny with this file. Please check the numbers before creqing. (3)\n");
}

TEST(ReportWarnings, OverheadPercentThenMegabytes) {
  constexpr double MiB = 1048576;
  struct Case {
    double disk, estimate;
    const char* text;
  };
  const Case cases[] = {
      {100 * MiB, 98 * MiB, " WARNING: Much overhead! (2.00%)\n"},
      {1000 * MiB, 995 * MiB, " WARNING: Much overhead! (5.00 MB)\n"},
      {1000 * MiB, 997 * MiB, ""},
      {1000 * MiB, kNaN, ""},
  };
  for (const Case& c : cases) {
    ReportStream s;
    // The return value is true exactly when a line was printed.
    EXPECT_EQ(PrintOverheadWarning(c.disk, c.estimate, s), *c.text != '\0');
    EXPECT_EQ(s.str(), c.text);
  }
}

}  // namespace
