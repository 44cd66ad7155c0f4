#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace hash_test {

// The same bytes for the same size and seed on every run (splitmix64 stream).
std::vector<uint8_t> MakeBytes(size_t size, uint64_t seed = 0x6B657374726FULL);

// A folder of its own below the system's temp folder, removed at exit.
const std::string& TempFolder();
// Writes the bytes to a file in the temp folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Runs a shell command line and returns what it printed on standard output.
std::string RunCommand(const std::string& command);

// Collects what the program writes to standard output (fd 1) between Start and Stop.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string Stop();

 private:
  int savedFd_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace hash_test
