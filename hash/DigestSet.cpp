/*
 * Builds a set of digests from a bit mask, feeds every chunk to each of them in set order and
 * hands out each result once by type, releasing that digest's state afterwards. Each algorithm
 * sits behind the Digest interface. When a set holds both SHA-1 and AICH, their updates are merged
 * so that each 64-byte block is compressed once into both. A set comes from CreateDigestSet as a
 * raw pointer and goes back through FreeDigestSet.
 */
#include "hash/DigestSet.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "hash/Aich.h"
#include "hash/Crc32.h"
#include "hash/DigestTable.h"
#include "hash/Ed2k.h"
#include "hash/HashText.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/TigerTree.h"
#include "platform/Console.h"

namespace {

// Copies a text with its terminator when the caller's buffer holds both.
int32_t PutText(const std::string& value, char* text, int32_t size) {
  // There must be room for the text and its terminator; a 32-character text needs size 33, or the
  // result is -3 and nothing is written.
  if (static_cast<int64_t>(value.size()) + 1 > size) return -3;
  std::memcpy(text, value.c_str(), value.size() + 1);
  return static_cast<int32_t>(value.size());
}

class DigestTTH final : public Digest {
 public:
  DigestTTH() : Digest(TTH), tree_(std::in_place) {}
  void Update(const void* data, int32_t length) override {
    if (tree_) tree_->Update(static_cast<const uint8_t*>(data), length);
  }
  int32_t Final(char* text, int32_t size) override {
    if (!tree_) return -2;
    const TigerTree::Node root = tree_->Finalize();
    return PutText(ToBase32(root.data(), root.size()), text, size);
  }
  void Release() override { tree_.reset(); }

 private:
  std::optional<TigerTree> tree_;
};

class DigestSHA final : public Digest {
 public:
  DigestSHA() : Digest(SHA), sha_(std::make_unique<CSHA>()) {}
  void Update(const void* data, int32_t length) override {
    if (sha_ && length > 0) sha_->Update(static_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
  }
  int32_t Final(char* text, int32_t size) override {
    if (!sha_) return -2;
    uint8_t hash[20];
    sha_->Final(hash);
    return PutText(ToHex(hash, 20), text, size);
  }
  void Release() override { sha_.reset(); }
  // Null once released.
  CSHA* State() { return sha_.get(); }

 private:
  std::unique_ptr<CSHA> sha_;
};

class DigestED2K final : public Digest {
 public:
  DigestED2K() : Digest(ED2K), ed2k_(std::make_unique<HashED2K>()) {}
  void Update(const void* data, int32_t length) override {
    if (ed2k_ && length > 0) ed2k_->Update(static_cast<const uint8_t*>(data), 0, static_cast<size_t>(length));
  }
  // The two variants' 64 digits, bare: the caller terminates at the returned length.
  int32_t Final(char* text, int32_t size) override {
    if (!ed2k_) return -2;
    if (size < 64) return -3;
    ed2k_->Final(text);
    return 64;
  }
  void Release() override { ed2k_.reset(); }

 private:
  std::unique_ptr<HashED2K> ed2k_;
};

class DigestCRC final : public Digest {
 public:
  DigestCRC() : Digest(CRC) {}
  void Update(const void* data, int32_t length) override {
    if (length > 0) crc_ = Crc32Update(crc_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
  }
  int32_t Final(char* text, int32_t size) override {
    char value[9];
    // The register starts at all ones and is complemented here; 8 digits plus the terminator need
    // size 9.
    std::snprintf(value, sizeof value, "%08X", ~crc_);
    return PutText(value, text, size);
  }
  // There is nothing to free, so Final after Release still gives the CRC of the data fed.
  void Release() override {}

 private:
  uint32_t crc_ = 0xFFFFFFFFu;
};

class DigestMD5 final : public Digest {
 public:
  DigestMD5() : Digest(MD5), md5_(std::make_unique<MD5Context>()) { MD5Init(*md5_); }
  void Update(const void* data, int32_t length) override {
    if (md5_ && length > 0) MD5Update(*md5_, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
  }
  int32_t Final(char* text, int32_t size) override {
    if (!md5_) return -2;
    uint8_t hash[16];
    MD5Final(*md5_, hash);
    return PutText(ToHex(hash, 16), text, size);
  }
  void Release() override { md5_.reset(); }

 private:
  std::unique_ptr<MD5Context> md5_;
};

std::unique_ptr<Digest> MakeDigest(int32_t type, uint64_t size) {
  switch (type) {
    case TTH: return std::make_unique<DigestTTH>();
    case SHA: return std::make_unique<DigestSHA>();
    case AICH: return std::make_unique<DigestAICH>(size);
    case ED2K: return std::make_unique<DigestED2K>();
    case CRC: return std::make_unique<DigestCRC>();
    case MD5: return std::make_unique<DigestMD5>();
    default: return nullptr;
  }
}

// The SHA-1 of the data and the AICH leaves are SHA-1 chains over the same 64-byte
// blocks (every leaf and part starts at a multiple of 64 bytes), so each block is
// compressed once into both states.
void UpdateShaAndAich(Digest& sha, Digest& aich, const void* data, int32_t length) {
  // The casts hold because pairedSha and pairedAich are set only from digests of type SHA and
  // AICH, which MakeDigest builds as DigestSHA and DigestAICH.
  CSHA* state = static_cast<DigestSHA&>(sha).State();
  // Once the SHA-1 is released, the AICH digest is fed on its own.
  if (state == nullptr) {
    aich.Update(data, length);
    return;
  }
  // If the AICH tree was released instead, UpdateBeside still passes the bytes to the SHA-1 state.
  static_cast<DigestAICH&>(aich).UpdateBeside(*state, data, length);
}

}  // namespace

DigestSet* CreateDigestSet(int32_t bits, uint64_t size) {
  bits &= kDigestTypeMask;
  if (bits == 0) return nullptr;
  auto set = std::make_unique<DigestSet>();
  for (DigestIndex index : kSetOrder)
    if (bits & kDigests[index].type) set->digests.push_back(MakeDigest(kDigests[index].type, size));
  set->count = static_cast<int32_t>(set->digests.size());
  for (auto& digest : set->digests) {
    if (digest->Type() == SHA) set->pairedSha = digest.get();
    if (digest->Type() == AICH) set->pairedAich = digest.get();
  }
  // Pairing needs both digests; a set with only one of the two feeds it on its own.
  if (set->pairedSha == nullptr || set->pairedAich == nullptr) set->pairedSha = set->pairedAich = nullptr;
  return set.release();
}

int32_t UpdateDigestSet(DigestSet* set, const void* data, int32_t length) {
  if (set == nullptr) return -1;
  for (auto& digest : set->digests) {
    // The AICH digest is fed at the SHA digest's place in the list, together with it.
    if (digest.get() == set->pairedAich) continue;  // fed with the SHA
    if (digest.get() == set->pairedSha)
      UpdateShaAndAich(*set->pairedSha, *set->pairedAich, data, length);
    else
      digest->Update(data, length);
  }
  return 0;
}

int32_t GetDigestResult(DigestSet* set, int32_t type, char* text, int32_t size) {
  if (set == nullptr) return -1;
  for (auto& digest : set->digests) {
    if (digest->Type() != type) continue;
    // Without a buffer the digest is not finalised but is still released, so its result is lost.
    const int32_t result = (text != nullptr && size > 0) ? digest->Final(text, size) : 0;
    // Each result can be taken once: a later request with a buffer gets -2 from the released
    // digest, except for CRC, which has nothing to release.
    digest->Release();
    return result;
  }
  ConsolePrintf("NO SUCH TYPE: %d\n", type);
  return 0;
}

// Takes ownership and deletes the set with its digests on return; a null set is accepted.
void FreeDigestSet(DigestSet* set) { const std::unique_ptr<DigestSet> owned(set); }
