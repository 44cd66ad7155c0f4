#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// The readers under test open files by path: each input is written to one file per
// fuzzing process, rewritten for every run and removed when the process exits.
inline const std::string& FuzzInputPath() {
  // A random name, drawn once, keeps parallel fuzzing jobs apart.
  static const std::string path = "/tmp/kestro-fuzz-" + std::to_string(std::random_device{}()) + ".bin";
  return path;
}

inline void RemoveFuzzInput() { std::remove(FuzzInputPath().c_str()); }

inline const std::string& WriteFuzzInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzInputPath();
  // Registered after the path is made, so it runs before the path is destroyed.
  static const int removal = std::atexit(RemoveFuzzInput);
  (void)removal;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return path;
}
