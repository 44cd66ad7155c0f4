// The Matroska reader on any bytes: probe, header parse and the full block scan,
// as the MKV container runs them. The reader opens files by path, so each input is
// written to one temporary file first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "matroska/MatroskaClusterScan.h"
#include "matroska/MatroskaInfoParser.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    // The boxes and warnings would flood the fuzzer's output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    const auto name = "kestro-matroska-fuzz-" + std::to_string(std::random_device{}());
    return (std::filesystem::temp_directory_path() / name).string();
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  MatroskaInfoParser parser(InputPath());
  parser.readLargeSeekHead = false;
  parser.readAttachments = true;
  if (!parser.isMatroska || parser.ParseFile() != 0) return 0;
  MatroskaClusterScan scan;
  scan.Setup(&parser);
  while (!scan.HasError() && scan.ScanNextElement()) {
  }
  // What the container reads afterwards.
  for (int i = 0; i < parser.GetTrackCount(); ++i) (void)parser.GetTrack(static_cast<size_t>(i))->GetDurationFromBlocks();
  (void)scan.GetProgress();
  return 0;
}
