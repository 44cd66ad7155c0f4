#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// One of the run's text files (log, done, export): opened for appending, created when
// missing, written as text whose line feeds are stored as CR LF. Text is UTF-8 and
// written as it stands.
class RunFile {
 public:
  // Null when the file cannot be opened.
  static std::unique_ptr<RunFile> Open(const std::string& path);
  ~RunFile();
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  void Write(std::string_view text);
  // False when this or any earlier write or flush of the file failed (a full disk).
  bool Flush();
  // True for a file on disk: not a device, FIFO or socket.
  bool IsRegularFile() const;
  // Size in bytes, -1 when unknown.
  int64_t Size() const;
  // The whole content from the beginning; false when it cannot be read or holds more
  // than `maxBytes` (then `out` is left empty).
  bool ReadAll(std::string& out, size_t maxBytes);

 private:
  explicit RunFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};
