#include "report/ReportStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Precisions above this add nothing a double holds and would only grow the buffer.
constexpr int kMaxPrecision = 40;

// The exponent of a general-notation text padded to three digits, as the reports
// have always shown it.
std::string WidenExponent(std::string text) {
  size_t e = text.find('e');
  if (e == std::string::npos) return text;
  size_t digits = e + 2;  // past the sign, which the conversion always writes
  size_t count = text.size() - digits;
  if (count < 3) text.insert(digits, 3 - count, '0');
  return text;
}

}  // namespace

std::string FormatReportNumber(double value, ReportStream::Notation notation, int precision) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  precision = std::clamp(precision, 0, kMaxPrecision);
  // Fixed notation of the largest double needs 309 digits before the point.
  char buffer[400];
  const std::chars_format format =
      notation == ReportStream::Notation::Fixed ? std::chars_format::fixed : std::chars_format::general;
  // to_chars follows the "C" locale's printf forms exactly, so '.' is guaranteed.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  if (ec != std::errc()) return "nan";
  std::string text(buffer, end);
  return notation == ReportStream::Notation::General ? WidenExponent(std::move(text)) : text;
}

ReportStream& ReportStream::operator<<(std::string_view text) {
  text_.append(text);
  return *this;
}

ReportStream& ReportStream::operator<<(const char* text) {
  if (text != nullptr) text_.append(text);
  return *this;
}

ReportStream& ReportStream::operator<<(char c) {
  text_.push_back(c);
  return *this;
}

ReportStream& ReportStream::operator<<(long long value) {
  text_.append(std::to_string(value));
  return *this;
}

ReportStream& ReportStream::operator<<(unsigned long long value) {
  text_.append(std::to_string(value));
  return *this;
}

ReportStream& ReportStream::operator<<(double value) {
  text_.append(FormatReportNumber(value, notation_, precision_));
  return *this;
}

void ReportStream::SetFixed(int precision) {
  notation_ = Notation::Fixed;
  precision_ = precision;
}

void ReportStream::SetPrecision(int precision) { precision_ = precision; }

namespace {

std::string Padded(long long value, int width, char fill) {
  std::string digits = std::to_string(value < 0 ? -static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value));
  std::string sign = value < 0 ? "-" : "";
  size_t length = sign.size() + digits.size();
  size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
  // Zeros go between the sign and the digits, blanks before the sign.
  if (fill == '0') return sign + std::string(pad, '0') + digits;
  return std::string(pad, ' ') + sign + digits;
}

}  // namespace

void ReportStream::WriteZeroFilled(long long value, int width) { text_.append(Padded(value, width, '0')); }

void ReportStream::WriteBlankFilled(long long value, int width) { text_.append(Padded(value, width, ' ')); }
