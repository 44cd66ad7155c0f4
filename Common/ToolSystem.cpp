#include "Common/ToolSystem.h"

#include <cerrno>
#include <cwchar>
#include <vector>

#include "KestroConfig.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Runtime.h"
#include "platform/Text.h"

namespace {

bool IsFlag(wchar_t c) { return c == L' ' || c == L'#' || c == L'+' || c == L'-' || c == L'0'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsIntegerConversion(wchar_t c) {
  return c == L'd' || c == L'i' || c == L'o' || c == L'u' || c == L'x' || c == L'X';
}

// Copies one directive that starts at format[i] == '%' and returns the index after it.
size_t AdaptDirective(const wchar_t* format, size_t i, std::wstring& out) {
  out += format[i++];
  while (IsFlag(format[i])) out += format[i++];
  if (format[i] == L'*') {
    out += format[i++];
  } else {
    while (IsDigit(format[i])) out += format[i++];
  }
  if (format[i] == L'.') {
    out += format[i++];
    if (format[i] == L'*') {
      out += format[i++];
    } else {
      while (IsDigit(format[i])) out += format[i++];
    }
  }
  // Length prefixes: "ll" and the runtime's "I64" are 64 bits; a lone "l" before an
  // integer conversion means 32 bits, which is no prefix at all on LP64.
  if (format[i] == L'l' && format[i + 1] == L'l') {
    out += L"ll";
    i += 2;
  } else if (format[i] == L'I' && format[i + 1] == L'6' && format[i + 2] == L'4') {
    out += L"ll";
    i += 3;
  } else if (format[i] == L'l' && IsIntegerConversion(format[i + 1])) {
    ++i;
  }
  // A bare "s" is already a narrow text on this platform's wide formatter.
  if (format[i] != L'\0') out += format[i++];
  return i;
}

// The text of a format that takes no values: "%%" is one percent sign, the rest as is.
std::wstring LiteralText(const std::wstring& format) {
  std::wstring out;
  for (size_t i = 0; i < format.size(); ++i) {
    out += format[i];
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'%') ++i;
  }
  return out;
}

}  // namespace

std::wstring AdaptFormat(const wchar_t* format) {
  std::wstring out;
  if (format == nullptr) return out;
  size_t i = 0;
  while (format[i] != L'\0') {
    if (format[i] != L'%') {
      out += format[i++];
    } else if (format[i + 1] == L'%') {
      out += L"%%";
      i += 2;
    } else {
      i = AdaptDirective(format, i, out);
    }
  }
  return out;
}

std::wstring FormatWideV(const wchar_t* format, va_list args) {
  const std::wstring adapted = AdaptFormat(format);
  std::vector<wchar_t> buffer(128);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    const int n = std::vswprintf(buffer.data(), buffer.size(), adapted.c_str(), copy);
    va_end(copy);
    if (n >= 0) return std::wstring(buffer.data(), static_cast<size_t>(n));
    // The wide formatter fails alike for a short buffer and for a narrow text it
    // cannot convert: growing the buffer only helps the first, and only so far.
    if (errno == EILSEQ || buffer.size() >= kestro_config::kLogLineMaxChars) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring FormatWide(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideV(format, args);
  va_end(args);
  return text;
}

ToolSystem::ToolSystem(OutputCallback callback, int userValue, uint32_t levelMask)
    : callback_(callback != nullptr ? callback : &ToolSystem::DefaultOutput),
      userValue_(userValue),
      levelMask_(levelMask) {}

std::wstring ToolSystem::Log(uint32_t maskBit, const char* sourceFile, const char* function, int line, int type,
                             const wchar_t* format, ...) {
  if ((maskBit & levelMask_) == 0) return std::wstring();
  va_list args;
  va_start(args, format);
  std::wstring text = LogWithLocationV(sourceFile, function, line, type, format, args);
  va_end(args);
  return text;
}

std::wstring ToolSystem::LogWithLocation(const char* sourceFile, const char* function, int line, int type,
                                         const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = LogWithLocationV(sourceFile, function, line, type, format, args);
  va_end(args);
  return text;
}

std::wstring ToolSystem::LogWithLocationV(const char* sourceFile, const char* function, int line, int type,
                                          const wchar_t* format, va_list args) {
  std::wstring location = L"[";
  if (sourceFile != nullptr) location += ToWide(sourceFile);
  if (function != nullptr) {
    if (location.size() > 1) location += L", ";
    location += ToWide(function);
  }
  if (line > 0) {
    if (location.size() > 1) location += L", ";
    location += FormatWide(L"%ld", static_cast<int32_t>(line));
  }
  location += L"]";
  const std::wstring message = FormatWideV(format, args);
  return Output(type, L"%ls %ls", location.c_str(), message.c_str());
}

std::wstring ToolSystem::Output(int type, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = OutputV(type, format, args);
  va_end(args);
  return text;
}

std::wstring ToolSystem::OutputV(int type, const wchar_t* format, va_list args) {
  std::wstring line = (type == 1 || type == 2) ? L"[!] " : L"";
  line += FormatWideV(format, args);
  // The line is not handed to the callback: the tool's console output is the
  // reports alone, and the stream layer must not add to it.
  (void)callback_;
  (void)userValue_;
  lastLine_ = line;
  return line;
}

int ToolSystem::DefaultOutput(int, int, const std::wstring& text) {
  ConsoleWrite(ToNarrow(text.c_str(), static_cast<int>(text.size())));
  return 0;
}

std::wstring ReportError(ToolSystem* tool, int level, int errorCode, const wchar_t* format, ...) {
  if (tool == nullptr || format == nullptr) return std::wstring();
  // The caller's values fill the part before the "%%ls"; the system text goes in
  // its place as it is, so percent signs in a file name or in the text stay.
  std::wstring head(format);
  std::wstring tail;
  const size_t at = head.find(L"%%ls");
  if (at != std::wstring::npos) {
    tail = head.substr(at + 4);
    head.resize(at);
  }
  va_list args;
  va_start(args, format);
  std::wstring message = FormatWideV(head.c_str(), args);
  va_end(args);
  if (at != std::wstring::npos) {
    message += GetSystemErrorText(errorCode);
    message += LiteralText(tail);  // the formats end there; what follows is read as text
  }
  return tool->Output(level, L"%ls", message.c_str());
}

std::string ToNarrow(const wchar_t* text, int length) {
  if (text == nullptr) return std::string();
  const size_t n = length < 0 ? std::wcslen(text) : static_cast<size_t>(length);
  return WideToUtf8(std::wstring_view(text, n));
}

std::wstring ToWide(const char* text, int length) {
  if (text == nullptr) return std::wstring();
  const std::string_view view = length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
  return Utf8ToWide(view);
}

std::string GetSourceFileName(const char* sourcePath) {
  if (sourcePath == nullptr) return std::string();
  return std::string(FileNamePart(sourcePath));
}

std::wstring GetSystemErrorText(int errorCode) { return Utf8ToWide(SystemErrorText(errorCode)); }
