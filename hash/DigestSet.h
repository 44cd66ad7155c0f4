#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "hash/Digest.h"
#include "hash/DigestType.h"

// The digests of one piece of data, one per selected algorithm, in the set order of
// hash/DigestTable.h (TTH, SHA, AICH, ED2K, CRC, MD5).
struct DigestSet {
  int32_t count = 0;
  std::vector<std::unique_ptr<Digest>> digests;
  // When the set holds both SHA and AICH: those two digests (of the list above), which
  // UpdateDigestSet feeds together, each block compressed once into the SHA-1 of the
  // data and the current AICH leaf. Null otherwise.
  Digest* pairedSha = nullptr;
  Digest* pairedAich = nullptr;
};

// Null when no bit of 0x3f is set. `size` is the number of bytes that will be fed
// (the AICH tree is shaped from it).
DigestSet* CreateDigestSet(int32_t bits, uint64_t size);
// -1 for a null set, else 0 after feeding every digest in order.
int32_t UpdateDigestSet(DigestSet* set, const void* data, int32_t length);
// Finalises and releases the digest of `type`: its text length, a negative error, 0
// when text is null or size is not positive, -1 for a null set; prints
// "NO SUCH TYPE: %d\n" and returns 0 when the set does not hold the type.
int32_t GetDigestResult(DigestSet* set, int32_t type, char* text, int32_t size);
void FreeDigestSet(DigestSet* set);

// Owns a set from CreateDigestSet and frees it with FreeDigestSet when it goes.
struct DigestSetFree {
  void operator()(DigestSet* set) const { FreeDigestSet(set); }
};
using DigestSetHandle = std::unique_ptr<DigestSet, DigestSetFree>;
