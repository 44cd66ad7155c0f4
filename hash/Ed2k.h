#pragma once
#include <cstddef>
#include <cstdint>

#include "hash/Md4.h"

// ED2K: MD4 over parts of 9,728,000 bytes, and for more than one part the MD4 of the
// part digests. Two variants come out of one pass; they differ only at positive
// multiples of the part size, where `ed2k` adds the digest of an empty last part.
class HashED2K {
 public:
  static constexpr uint64_t kPartSize = 9728000;

  // Completes every part boundary the call crosses, also one at its very end.
  void Update(const uint8_t* bytes, size_t offset, size_t length);
  // 32 hex digits of `ed2k` then 32 of `ed2k_alt`, upper case, no terminator.
  void Final(char out[64]);

 private:
  HashMD4 partHash_;
  HashMD4 rootHash_;
  uint8_t lastPartDigest_[16] = {};
  uint64_t byteCount_ = 0;
};
