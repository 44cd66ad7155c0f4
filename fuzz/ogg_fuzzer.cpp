// The Ogg page and packet reader with the OGM fill over arbitrary bytes. The reader
// takes a path, so each input goes through one temporary file per process.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "media/FileInfo.h"
#include "media/OGM.h"

namespace {

const std::string& InputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("kestro-fuzz-ogg-" + std::to_string(std::random_device{}()) + ".ogg")).string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  OGM container(InputPath());
  // Every step reads at least one page, so an input ends long before this bound.
  for (int step = 0; step < 100000 && container.ParseStep() >= 0; ++step) {
  }
  pelm::FileInfo info;
  container.Fill(info);
  container.Release();
  return 0;
}
