#pragma once
#include <cstdint>

#include "hash/DigestType.h"

// One algorithm of a digest set: fed in order, finalised once, then released.
class Digest {
 public:
  explicit Digest(int32_t type) : type_(type) {}
  virtual ~Digest() = default;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  virtual void Update(const void* data, int32_t length) = 0;
  // Writes the upper-case text into `text` and returns its length, or a negative
  // error code when the digest cannot be completed.
  virtual int32_t Final(char* text, int32_t size) = 0;
  // Frees the algorithm state early; the object stays until the set is freed.
  virtual void Release() = 0;

  int32_t Type() const { return type_; }

 private:
  int32_t type_;
};
