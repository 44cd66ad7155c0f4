/*
 * Tests of how ToolSystem composes trace lines. The third constructor argument is a mask that
 * decides which type bits give a line at all. A line carries a bracketed location made from
 * whichever of file, function and line number are given, and problem lines get a "[!] " mark.
 * ReportError, FormatWide and the narrow/wide text helpers are checked on their own.
 */
#include "Common/ToolSystem.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

TEST(ToolSystem, MaskZeroComposesNoTraceLine) {
  // With a mask of zero no type bit gives a line, the top bit included.
  ToolSystem tool(nullptr, 0, 0);
  for (uint32_t bit : {1u, 4u, 8u, 0x80000000u})
    EXPECT_EQ(tool.Log(bit, "IOStream.cpp", "IOStream::IOStream", 10, 0, L"ctor\n"), L"") << bit;
  // Mask 4 lets type 4 through but not type 1.
  ToolSystem open(nullptr, 0, 4);
  EXPECT_EQ(open.Log(1, "a.cpp", nullptr, 0, 0, L"x"), L"");
  EXPECT_EQ(open.Log(4, "a.cpp", nullptr, 0, 0, L"x"), L"[a.cpp] x");
}

TEST(ToolSystem, LocationJoinsWhatIsGiven) {
  ToolSystem tool(nullptr, 0, 0xFF);
  struct Case {
    const char* file;
    const char* function;
    int line;
    const wchar_t* expected;
  };
  // A null file or function is left out, and so is a line of 0; with all three missing the
  // brackets stay empty.
  const Case cases[] = {
      {"IOStream.cpp", "IOStream::IOStream", 42, L"[IOStream.cpp, IOStream::IOStream, 42] m"},
      {"IOStream.cpp", nullptr, 42, L"[IOStream.cpp, 42] m"},
      {"IOStream.cpp", "F", 0, L"[IOStream.cpp, F] m"},
      {nullptr, "F", 7, L"[F, 7] m"},
      {nullptr, nullptr, 7, L"[7] m"},
      {nullptr, nullptr, 0, L"[] m"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool.Log(1, c.file, c.function, c.line, 0, L"m"), c.expected);
  // Problem types carry the mark.
  EXPECT_EQ(tool.LogWithLocation("f", nullptr, 0, 1, L"m"), L"[!] [f] m");
}

TEST(ToolSystem, ErrorReportIgnoresTheMaskAndKeepsPercentSignsOfTheValues) {
  ToolSystem tool(nullptr, 0, 0);
  // ReportError writes a line although the mask is 0. The value's own percent signs come out
  // literally, while the format's doubled "%%ls" ends up holding the system error text.
  const std::wstring line = ReportError(&tool, 2, ENOENT, L"Error while opening %ls : %%ls\n", L"[a%sb%%ls]");
  EXPECT_EQ(line, L"[!] Error while opening [a%sb%%ls] : " + GetSystemErrorText(ENOENT) + L"\n");
  EXPECT_FALSE(GetSystemErrorText(ENOENT).empty());
  // LastLine keeps the line that was just composed.
  EXPECT_EQ(tool.LastLine(), line);
}

TEST(FormatWide, DirectivesMeanTheSameOnEveryPlatform) {
  // "%ld" takes 32 bits, "%lld" 64, "%s" a narrow text, "%ls" a wide one.
  EXPECT_EQ(FormatWide(L"%ld|%lld|%s|%ls|%5.1f|%%|%08X", int32_t{-7}, int64_t{1} << 40, "narrow", L"wide", 2.25,
                       0xABCDu),
            L"-7|1099511627776|narrow|wide|  2.2|%|0000ABCD");
  // "%I64d" is read as a 64-bit value and "%lx" as a 32-bit one.
  EXPECT_EQ(FormatWide(L"%I64d %lx", int64_t{-5}, 0xFFFFFFFFu), L"-5 ffffffff");
  // AdaptFormat drops only the "l" of "%ld" and keeps its flags, width and precision; "%lld",
  // "%ls", "%s" and the escaped "%%ld" pass unchanged.
  EXPECT_EQ(AdaptFormat(L"%-08.3ld %*lld %ls %s %%ld"), L"%-08.3d %*lld %ls %s %%ld");
}

TEST(FormatWide, LongTextsAreWhole) {
  // A 1000-character argument must come out whole, not cut short.
  const std::string longText(1000, 'x');
  const std::wstring out = FormatWide(L"<%s>", longText.c_str());
  EXPECT_EQ(out, L"<" + std::wstring(1000, L'x') + L">");
}

TEST(FormatWide, AnUnconvertibleNarrowTextEndsTheLoop) {
  // The wide formatter fails on bytes that are no character of the locale, the same
  // way as on a short buffer; the loop must stop instead of growing for ever.
  for (const char* locale : {"C", "C.UTF-8"}) {
    // A locale that is not installed is skipped.
    if (std::setlocale(LC_CTYPE, locale) == nullptr) continue;
    const std::wstring out = FormatWide(L"name %s", "bad\xff\xfe");
    // No particular output is required, only that the call returns with either nothing or the text
    // before the bad argument.
    EXPECT_TRUE(out.empty() || out.rfind(L"name ", 0) == 0) << locale;
  }
  // Restores the default locale so later tests are not affected.
  std::setlocale(LC_CTYPE, "C");
}

TEST(TextHelpers, ConversionsAndFileNames) {
  EXPECT_EQ(ToWide("gr\xc3\xbc\xc3\x9f"), L"gr\u00fc\u00df");
  EXPECT_EQ(ToNarrow(L"gr\u00fc\u00df"), "gr\xc3\xbc\xc3\x9f");
  // A second argument limits how many characters are converted.
  EXPECT_EQ(ToWide("abc", 2), L"ab");
  EXPECT_EQ(ToNarrow(L"abc", 1), "a");
  EXPECT_EQ(ToWide(nullptr), L"");
  EXPECT_EQ(ToNarrow(nullptr), "");
  // Only the part after the last slash is kept; a name without a slash comes back unchanged.
  EXPECT_EQ(GetSourceFileName("/src/kestro/Common/IOStream_File.cpp"), "IOStream_File.cpp");
  EXPECT_EQ(GetSourceFileName("IOStream.cpp"), "IOStream.cpp");
}

}  // namespace
