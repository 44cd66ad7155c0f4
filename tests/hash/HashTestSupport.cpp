/*
 * Helpers for the hash tests: a repeatable byte stream, one temp folder per process, file writing,
 * shell output and capture of fd 1. StdoutCapture redirects fd 1 into a temporary file when it is
 * built, and Stop restores fd 1 and returns what was written.
 */
#include "tests/hash/HashTestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace hash_test {

std::vector<uint8_t> MakeBytes(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  uint64_t state = seed;
  // Each step of 8 bytes advances the state and mixes it, then writes the result low byte first;
  // the last step writes only the bytes left.
  for (size_t i = 0; i < size; i += 8) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<uint8_t>(z >> (8 * k));
  }
  return bytes;
}

namespace {
struct Folder {
  std::string path;
  Folder() {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-hash-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& TempFolder() {
  // Made on the first call and removed by its destructor at exit.
  static Folder folder;
  return folder.path;
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempFolder() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

std::string RunCommand(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  // A failed popen gives the same empty text as a command that printed nothing.
  if (pipe == nullptr) return output;
  std::array<char, 4096> chunk;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
  pclose(pipe);
  return output;
}

StdoutCapture::StdoutCapture() {
  // Flushed first so text buffered before the capture still reaches the real output.
  std::fflush(stdout);
  file_ = std::tmpfile();
  savedFd_ = dup(1);
  dup2(fileno(file_), 1);
}

StdoutCapture::~StdoutCapture() { Stop(); }

std::string StdoutCapture::Stop() {
  // Stop sets file_ to null, so a second Stop, such as the destructor's, returns empty text.
  if (file_ == nullptr) return {};
  std::fflush(stdout);
  dup2(savedFd_, 1);
  close(savedFd_);
  std::string text;
  // Writing left the position at the end; reading starts from the beginning.
  std::rewind(file_);
  std::array<char, 4096> chunk;
  size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file_)) > 0) text.append(chunk.data(), got);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

}  // namespace hash_test
