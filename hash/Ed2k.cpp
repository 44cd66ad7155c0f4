/*
 * Feeds bytes to a part MD4 and, at each part boundary, feeds that part's digest to a root MD4;
 * Final finishes copies of both to get the two variants.
 */
#include "hash/Ed2k.h"

#include <algorithm>

#include "hash/HashText.h"

void HashED2K::Update(const uint8_t* bytes, size_t offset, size_t length) {
  while (length > 0) {
    // Bytes left in the current part: at byteCount_ 9,727,990 it is 10, so a 100-byte call
    // finishes the part and feeds the other 90 to the next one.
    const uint64_t room = kPartSize - byteCount_ % kPartSize;
    if (length < room) {
      partHash_.Update(bytes + offset, length);
      byteCount_ += length;
      return;
    }
    partHash_.Update(bytes + offset, room);
    byteCount_ += room;
    partHash_.Final(lastPartDigest_);
    rootHash_.Update(lastPartDigest_, 16);
    offset += room;
    length -= room;
  }
}

void HashED2K::Final(char out[64]) {
  const uint64_t total = byteCount_;
  uint8_t alt[16];
  if (total > kPartSize) {
    HashMD4 root = rootHash_;
    if (total % kPartSize != 0) {
      HashMD4 part = partHash_;
      uint8_t partDigest[16];
      part.Final(partDigest);
      root.Update(partDigest, 16);
    }
    root.Final(alt);
  } else if (total < kPartSize) {
    HashMD4 part = partHash_;
    part.Final(alt);
  } else {
    // Exactly one part: alt is that part's digest.
    std::copy(lastPartDigest_, lastPartDigest_ + 16, alt);
  }

  if (total >= kPartSize) {
    HashMD4 root = rootHash_;
    HashMD4 part = partHash_;
    uint8_t partDigest[16];
    part.Final(partDigest);  // the MD4 of no data at a multiple of the part size
    root.Update(partDigest, 16);
    root.Final(lastPartDigest_);
  } else {
    std::copy(alt, alt + 16, lastPartDigest_);
  }
  WriteHex(lastPartDigest_, 16, out);
  WriteHex(alt, 16, out + 32);
}
