#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

// The readers under test open files by path: each input is written to one file per
// fuzzing process, rewritten for every run.
inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size) {
  // A random name, drawn once, keeps parallel fuzzing jobs apart.
  static const std::string path = "/tmp/kestro-fuzz-" + std::to_string(std::random_device{}()) + ".bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}
