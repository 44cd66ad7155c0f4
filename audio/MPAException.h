#pragma once
#include <optional>
#include <string>

// The one exception of the MPEG audio and tag-locator code. It never leaves the
// audio library: its callers catch it and show, print or drop it.
class CMPAException {
 public:
  enum ErrorID {
    ErrOpenFile = 0,
    ErrSetPosition = 1,
    ErrReadFile = 2,
    EndOfBuffer = 3,
    NoVBRHeader = 4,
    IncompleteVBRHeader = 5,
    NoFrameInTolerance = 6,
    NoFrame = 7,
    HeaderCorrupt = 8,
    FreeBitrate = 9,
    IncompatibleHeader = 10,
    CorruptLyricsTag = 11,
  };

  // With `systemError` the system's error number is taken now, while it still
  // describes the failed call; `errorNumber` < 0 means "errno at this moment".
  CMPAException(ErrorID code, const char* fileName = nullptr, const char* functionName = nullptr,
                bool systemError = false, int errorNumber = -1);

  ErrorID GetErrorID() const { return code_; }
  // The file could not be opened, positioned or read: the error tells nothing of what
  // the file holds.
  bool IsAccessError() const { return code_ == ErrOpenFile || code_ == ErrSetPosition || code_ == ErrReadFile; }
  int GetSystemError() const { return systemError_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

  // "<function>: '<file>'\n<message>[\n<system text>]".
  std::string BuildMessage() const;
  // The "MPAFile Error" box; on a console it is a line that never waits.
  void ShowMessage() const;

 private:
  ErrorID code_;
  std::optional<std::string> fileName_;
  std::optional<std::string> functionName_;
  bool hasSystemError_;
  int systemError_ = 0;
};
