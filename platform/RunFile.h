#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// One of the run's text files (log, done, export): opened for appending, created when
// missing, written as text whose line feeds are stored as CR LF. Text is UTF-8 and
// written as it stands.
class RunFile {
 public:
  // Null when the file cannot be opened.
  static RunFile* Open(const std::string& path);
  ~RunFile();
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  void Write(std::string_view text);
  void Flush();
  // The whole content from the beginning; false when it cannot be read.
  bool ReadAll(std::string& out);

 private:
  explicit RunFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};
