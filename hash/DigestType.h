#pragma once
#include <cstdint>

// Algorithm bits; each digest carries its bit as its type id. Only 0x3f counts.
enum DigestType : int32_t {
  TTH = 1,
  SHA = 2,
  AICH = 4,
  ED2K = 8,
  CRC = 16,
  MD5 = 32,
};

inline constexpr int32_t kDigestTypeMask = 0x3f;
