#include "platform/Text.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Text, ComparesInUtf16UnitOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"/x/B.avi", "/x/a.avi", -1},             // upper case before lower case
      {"/x/a.avi", "/x/a.avi", 0},
      {"/x/a", "/x/a.avi", -1},                 // a prefix first
      {"/x/\xC3\xA9", "/x/z", 1},               // U+00E9 after 'z'
      // U+1F600 is D83D DE00 in UTF-16, so it sorts before U+FF01 (byte order says after).
      {"\xF0\x9F\x98\x80", "\xEF\xBC\x81", -1},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},
      // A byte that is no UTF-8 counts as 0xDC80 + byte: after U+00E9, before U+FF01.
      {"\xFF", "\xC3\xA9", 1},
      {"\xFF", "\xEF\xBC\x81", -1},
  };
  for (const Case& c : cases) {
    const int got = CompareUtf16Order(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    const int back = CompareUtf16Order(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Text, ParsesDecimalsAsTheRuntimeDoes) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"", 0},          {"abc", 0},        {"  42", 42},     {"+7", 7},
      {"-1", -1},       {"12ab", 12},      {"1024:8", 1024}, {"\t-30x", -30},
      {"99999999999", INT32_MAX},          {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},           {"-2147483648", INT32_MIN},
      {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(Text, Utf16ToUtf8) {
  std::string out;
  AppendUtf16AsUtf8(u"a\u00e9\u20ac\U0001F600", out);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  out.clear();
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  AppendUtf16AsUtf8(lone, out);
  EXPECT_EQ(out, "x\xEF\xBF\xBDy");
}

TEST(Text, LowersAsciiOnly) { EXPECT_EQ(AsciiLower("MKV.\xC3\x89z"), "mkv.\xC3\x89z"); }
TEST(Text, UppersAsciiOnly) { EXPECT_EQ(AsciiUpper("mkv.\xC3\xA9Z@[`{"), "MKV.\xC3\xA9Z@[`{"); }

TEST(Text, DisplayTextKeepsEveryLineOneLine) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"/x/plain \xC3\xA9\xE6\x97\xA5|a.mkv", "/x/plain \xC3\xA9\xE6\x97\xA5|a.mkv"},
      {"nl\nname\rcr\ttab", "nl" + r + "name" + r + "cr" + r + "tab"},
      {"del\x7F c1\xC2\x85\xC2\x9B", "del" + r + " c1" + r + r},
      {"bad\xFF\xC3", "bad" + r + r},                   // a stray byte, a sequence cut short
      {"\xC0\xAF \xED\xA0\x80", r + r + " " + r + r + r},  // overlong '/', a surrogate
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayText(c.in), c.out) << c.in;
}

// Bytes that are not UTF-8 become U+FFFD in wide text, and back; valid text and
// every plane survive the round trip.
TEST(Text, WideTextReplacesInvalidBytes) {
  EXPECT_EQ(Utf8ToWide("a\xFF" "b\xC3"), std::wstring(L"a\uFFFDb\uFFFD"));
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));  // an encoded surrogate
  const std::string valid = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8ToWide(valid), std::wstring(L"x\u00E9\u20AC\U0001F600"));
  EXPECT_EQ(WideToUtf8(Utf8ToWide(valid)), valid);
  EXPECT_EQ(WideToUtf8(Utf8ToWide("a\x80")), "a\xEF\xBF\xBD");
  EXPECT_EQ(ReplaceInvalidUtf8("a\x80\xC3\xA9\x1F"), "a\xEF\xBF\xBD\xC3\xA9\x1F");
}
