#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Texts are UTF-8 byte strings. Where order or encoding of 16-bit units matters,
// these helpers give the same answers as the UTF-16 texts of a Windows build.

// Appends the UTF-8 form of UTF-16 units. Unpaired surrogates become U+FFFD.
void AppendUtf16AsUtf8(std::u16string_view units, std::string& out);

// Appends the UTF-8 form of Windows-1252 bytes (the code page of ANSI texts in tags).
void AppendCp1252AsUtf8(std::string_view bytes, std::string& out);

// Compares two UTF-8 texts in the order of their UTF-16 code units. Bytes that are
// not valid UTF-8 count as units 0xDC80 + byte, so every byte string has a place.
int CompareUtf16Order(std::string_view a, std::string_view b);

// Decodes the code point that starts at `pos` and moves past it. A byte that does not
// begin a valid UTF-8 sequence (stray, overlong, surrogate, past U+10FFFF, cut short)
// gives 0xDC80 + byte and moves one byte on: a surrogate, never a code point of
// valid text.
uint32_t NextUtf8CodePoint(std::string_view text, size_t& pos);
inline bool IsInvalidUtf8Byte(uint32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

// U+0000 to U+001F, U+007F and U+0080 to U+009F.
inline bool IsControlCharacter(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// The text with every byte that is not valid UTF-8, and every code point for which
// `replace` says so, turned into U+FFFD; everything else stays as it is.
std::string ReplaceWithReplacementCharacter(std::string_view text, bool (*replace)(uint32_t codePoint));

// A name as it may be shown on a line of the console or the log: control characters
// and bytes that are not UTF-8 become U+FFFD, so the line stays one line and the
// text stays valid UTF-8.
std::string DisplayText(std::string_view text);

// ASCII case mapping: A to Z become a to z (and back); every other byte stays, so the
// answer never depends on the locale. The one case mapping of the program.
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
// Saturating float-to-integer conversions are in platform/Saturate.h.

// The runtime's decimal conversion: leading white space, an optional sign, digits up
// to the first other character; no digits give 0. Saturates at the int32 limits.
int32_t ParseDecimalInt32(std::string_view text);

// UTF-8 to UTF-32 wide text and back. Bytes that are not valid UTF-8 become U+FFFD;
// wide values that are no code point (surrogates, beyond U+10FFFF) become U+FFFD too.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// Bytes read from a file, shown as they are except control characters (below 0x20
// and 0x7F), which become '.', so that no file can steer the console.
std::string ShowControlsSafely(std::string_view bytes);

// The text with every byte that is not part of valid UTF-8 (stray continuation bytes,
// overlong forms, surrogates, cut sequences) replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);
