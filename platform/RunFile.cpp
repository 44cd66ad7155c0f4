/*
 * Wraps one stdio stream opened for appending. Write turns each line feed into CR LF, Flush
 * reports any failure the stream has kept, and ReadAll rereads the file from its start within a
 * byte limit.
 */
#include "platform/RunFile.h"

#include <sys/stat.h>

std::unique_ptr<RunFile> RunFile::Open(const std::string& path) {
  if (path.empty()) return nullptr;
  // "e": close-on-exec, so a started browser does not inherit the file.
  std::FILE* file = std::fopen(path.c_str(), "a+be");
  if (file == nullptr) return nullptr;
  return std::unique_ptr<RunFile>(new RunFile(file));  // the constructor is private
}

RunFile::~RunFile() { std::fclose(file_); }

void RunFile::Write(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    // "a\nb" is written as "a", CR LF, "b"; a text that does not end in a line feed gets no
    // trailing CR LF.
    std::fwrite(text.data() + start, 1, end - start, file_);
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, file_);
    start = lf + 1;
  }
}

bool RunFile::Flush() {
  // ferror stays set after a failed write, so an earlier failure shows here too.
  const bool flushed = std::fflush(file_) == 0;
  return flushed && !std::ferror(file_);
}

bool RunFile::IsRegularFile() const {
  struct stat st;
  return fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t RunFile::Size() const {
  struct stat st;
  if (fstat(fileno(file_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RunFile::ReadAll(std::string& out, size_t maxBytes) {
  out.clear();
  std::fflush(file_);
  if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
  char buffer[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
    // out never exceeds maxBytes, so this subtraction cannot wrap; with 100 allowed and 90 held, a
    // read of 20 more fails.
    if (n > maxBytes - out.size()) {
      ok = false;  // more than allowed: a device that never ends, or a file grown too large
      break;
    }
    out.append(buffer, n);
  }
  ok = ok && !std::ferror(file_);
  // Clears the end-of-file and error marks the reads left.
  std::clearerr(file_);
  if (!ok) out.clear();
  return ok;
}
