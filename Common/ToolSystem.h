#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

// The logging object of the stream layer. Streams send it trace lines, gated by the
// level mask, and error reports with the system's error text. A composed line goes
// nowhere: the console output of the program stays what the reports print. Each
// composing call returns the line it composed (empty when nothing was composed), so
// what a stream would have said can still be checked.
//
// Formats have one meaning on every platform: "%s" a narrow (UTF-8) text, "%ls" a
// wide text, "%lld" a 64-bit and "%ld" a 32-bit integer.
class ToolSystem {
 public:
  using OutputCallback = int (*)(int, int, const std::wstring& text);

  // Mask bits of the stream layer's trace lines.
  static constexpr uint32_t kMaskLifetime = 1;  // construction and destruction
  static constexpr uint32_t kMaskOpenClose = 4;
  static constexpr uint32_t kMaskDetail = 8;    // already closed, no name, locker
  // Line types: 0 trace; 1 and 2 mark a problem.
  static constexpr int kTypeTrace = 0;
  static constexpr int kTypeError = 2;

  ToolSystem(OutputCallback callback, int userValue, uint32_t levelMask);
  virtual ~ToolSystem() = default;

  uint32_t GetLevelMask() const { return levelMask_; }

  std::wstring Log(uint32_t maskBit, const char* sourceFile, const char* function, int line, int type,
                   const wchar_t* format, ...);
  std::wstring LogWithLocation(const char* sourceFile, const char* function, int line, int type,
                               const wchar_t* format, ...);
  std::wstring Output(int type, const wchar_t* format, ...);
  std::wstring OutputV(int type, const wchar_t* format, va_list args);

  // The line the last composing call composed.
  const std::wstring& LastLine() const { return lastLine_; }

  // Prints the text on the console; the two integers are not used.
  static int DefaultOutput(int, int, const std::wstring& text);

 private:
  std::wstring LogWithLocationV(const char* sourceFile, const char* function, int line, int type,
                                const wchar_t* format, va_list args);

  OutputCallback callback_;
  int userValue_;
  uint32_t levelMask_;
  std::wstring lastLine_;
};

// An error report: the format's "%%ls" receives the system's text for the error
// code, every other directive the caller's values, which come before that place.
// Composed whatever the level mask; the level is the line type.
std::wstring ReportError(ToolSystem* tool, int level, int errorCode, const wchar_t* format, ...);

std::wstring FormatWide(const wchar_t* format, ...);
std::wstring FormatWideV(const wchar_t* format, va_list args);
// The format with this program's meaning of each directive, for the platform's wide
// formatter (see the class comment).
std::wstring AdaptFormat(const wchar_t* format);

// Narrow texts are UTF-8 here. A null input gives an empty text; -1 as the length
// means "up to the terminating zero".
std::string ToNarrow(const wchar_t* text, int length = -1);
std::wstring ToWide(const char* text, int length = -1);

// The file name and extension of a source path.
std::string GetSourceFileName(const char* sourcePath);
std::wstring GetSystemErrorText(int errorCode);
