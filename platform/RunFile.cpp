#include "platform/RunFile.h"

RunFile* RunFile::Open(const std::string& path) {
  if (path.empty()) return nullptr;
  // "e": close-on-exec, so a started browser does not inherit the file.
  std::FILE* file = std::fopen(path.c_str(), "a+be");
  return file != nullptr ? new RunFile(file) : nullptr;
}

RunFile::~RunFile() { std::fclose(file_); }

void RunFile::Write(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::fwrite(text.data() + start, 1, end - start, file_);
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, file_);
    start = lf + 1;
  }
}

void RunFile::Flush() { std::fflush(file_); }

bool RunFile::ReadAll(std::string& out) {
  out.clear();
  std::fflush(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
  const bool ok = !std::ferror(file_);
  std::clearerr(file_);
  return ok;
}
