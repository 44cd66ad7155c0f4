/*
 * Converts text between UTF-8, UTF-16, wide strings and code page 1252, and compares, cleans,
 * recases and parses it. NextUtf8CodePoint decodes one character at a time and AppendCodePoint
 * encodes one, and most functions here loop over one of them. A byte that cannot start or complete
 * a valid sequence decodes as 0xDC80 plus that byte, which is a surrogate value that valid
 * decoding never returns, so callers can tell it apart and replace it.
 */
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/Cp1252Table.h"

namespace {

// U+00E9 becomes C3 A9 and U+1F600 becomes F0 9F 98 80; each caller in this file passes at most
// 0x10FFFF.
void AppendCodePoint(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Requires pos < s.size(). On an invalid byte pos moves by one, so the next call starts again at
// the following byte.
uint32_t NextUtf8CodePoint(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  auto invalid = [&]() {
    ++pos;
    return 0xDC80u + b0;
  };
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length;
  uint32_t cp;
  // Leads C0, C1 and F5 upward could only begin an overlong form or a value above 0x10FFFF, so
  // they are rejected here; the check below catches the overlong three- and four-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return invalid();
  }
  if (pos + length > s.size()) return invalid();
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return invalid();
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid();
  pos += length;
  return cp;
}

namespace {

// The first UTF-16 unit of a code point decides the order against another one,
// except when both are the same supplementary lead, where the code points decide.
uint32_t FirstUnit(uint32_t cp) { return cp < 0x10000 ? cp : 0xD800 + ((cp - 0x10000) >> 10); }

}  // namespace

void AppendUtf16AsUtf8(std::u16string_view units, std::string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D followed by DE00 gives 0x1F600; an unpaired surrogate becomes U+FFFD.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendCodePoint(u, out);
  }
}

// Orders strings as a comparison of their UTF-16 forms would. For example, U+1F600 (lead unit
// D83D) sorts before U+E000 even though its code point is higher. A string that is a prefix of the
// other sorts first.
int CompareUtf16Order(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const uint32_t ca = NextUtf8CodePoint(a, i);
    const uint32_t cb = NextUtf8CodePoint(b, j);
    if (ca == cb) continue;
    const uint32_t ua = FirstUnit(ca), ub = FirstUnit(cb);
    if (ua != ub) return ua < ub ? -1 : 1;
    return ca < cb ? -1 : 1;  // same lead surrogate: the trail units follow code point order
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string ReplaceWithReplacementCharacter(std::string_view text, bool (*replace)(uint32_t codePoint)) {
  std::string out;
  out.reserve(text.size());
  // Characters that are kept are copied as their original bytes; each invalid byte or replaced
  // character becomes one U+FFFD.
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const uint32_t cp = NextUtf8CodePoint(text, pos);
    if (IsInvalidUtf8Byte(cp) || replace(cp))
      out += "\xEF\xBF\xBD";
    else
      out.append(text, start, pos - start);
  }
  return out;
}

std::string DisplayText(std::string_view text) { return ReplaceWithReplacementCharacter(text, IsControlCharacter); }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

int32_t ParseDecimalInt32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at 2^31 keeps the value from overflowing and still lets "-2147483648" reach
    // INT32_MIN. "99999999999" gives INT32_MAX, text without digits gives 0, and anything after
    // the digits is ignored.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // keep saturated
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const uint32_t cp = NextUtf8CodePoint(text, pos);
    // Each code point becomes one wchar_t, and each invalid byte becomes U+FFFD.
    out += static_cast<wchar_t>(IsInvalidUtf8Byte(cp) ? 0xFFFD : cp);
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    auto cp = static_cast<uint32_t>(w);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendCodePoint(cp, out);
  }
  return out;
}

std::string ShowControlsSafely(std::string_view bytes) {
  std::string shown(bytes);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Only C0 controls and DEL become '.'; bytes from 0x80 upward are left as they are.
    if (byte < 0x20 || byte == 0x7F) c = '.';
  }
  return shown;
}

void AppendCp1252AsUtf8(std::string_view bytes, std::string& out) {
  std::u16string units;
  units.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 to 0x9F are looked up in the table; every other byte stands for the code point of
    // the same value.
    units += byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : static_cast<char16_t>(byte);
  }
  AppendUtf16AsUtf8(units, out);
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  // The predicate never asks for a replacement, so only invalid bytes become U+FFFD.
  return ReplaceWithReplacementCharacter(text, [](uint32_t) { return false; });
}
