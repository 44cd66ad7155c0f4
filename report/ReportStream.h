#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The text every report is written into. Numbers go through here only, so that the
// notation and precision that one value leaves behind are the ones the next value
// gets: the reports rely on that carry-over, and keeping it explicit makes it visible.
class ReportStream {
 public:
  enum class Notation { General, Fixed };

  ReportStream& operator<<(std::string_view text);
  ReportStream& operator<<(const char* text);
  ReportStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
  ReportStream& operator<<(char c);
  ReportStream& operator<<(int value) { return *this << static_cast<long long>(value); }
  ReportStream& operator<<(unsigned value) { return *this << static_cast<unsigned long long>(value); }
  ReportStream& operator<<(long value) { return *this << static_cast<long long>(value); }
  ReportStream& operator<<(unsigned long value) { return *this << static_cast<unsigned long long>(value); }
  ReportStream& operator<<(long long value);
  ReportStream& operator<<(unsigned long long value);
  ReportStream& operator<<(bool value) { return *this << (value ? '1' : '0'); }
  ReportStream& operator<<(float value) { return *this << static_cast<double>(value); }
  ReportStream& operator<<(double value);

  // Fixed notation with this many decimals, for this and every later value.
  void SetFixed(int precision);
  // Only the precision changes; the notation stays what it was.
  void SetPrecision(int precision);

  // An integer padded on the left to at least `width` characters.
  void WriteZeroFilled(long long value, int width);
  void WriteBlankFilled(long long value, int width);

  Notation notation() const { return notation_; }
  int precision() const { return precision_; }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  // A new report starts in general notation with six significant digits.
  Notation notation_ = Notation::General;
  int precision_ = 6;
};

// A floating-point value as the reports print it: general notation like "%g" but with
// at least three exponent digits ("1.33e+003"), fixed like "%f"; '.' whatever the
// locale. Infinities print "inf" or "-inf" and every NaN "nan", in either notation.
std::string FormatReportNumber(double value, ReportStream::Notation notation, int precision);
