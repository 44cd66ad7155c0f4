#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

// The readers under test open files by path: each input is written to one file per
// fuzzing process, rewritten for every run.
inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("kestro-fuzz-" + std::to_string(std::random_device{}()) + ".bin"))
          .string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}
