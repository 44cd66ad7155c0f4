#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "hash/Digest.h"
#include "hash/Sha1.h"

// The AICH tree: SHA-1 leaves over 184,320-byte blocks inside 9,728,000-byte parts,
// each inner node the SHA-1 of its two children. The shape comes from the total size.

inline constexpr uint64_t kAichPartSize = 9728000;
inline constexpr uint64_t kAichBlockSize = 184320;

struct AICHTreeNode {
  AICHTreeNode(uint64_t size, bool leftBranch);

  // Fills in every inner hash whose two children are valid; with `keepValid` a node
  // that already has a hash keeps it.
  bool HashInnerNodes(CSHA& sha, bool keepValid);
  // The sizes the two children get, whether they exist yet or not.
  uint64_t LeftChildSize() const;

  std::unique_ptr<AICHTreeNode> left;
  std::unique_ptr<AICHTreeNode> right;
  uint8_t hash[20] = {};
  uint64_t dataSize;
  uint64_t baseSize;
  bool isLeftBranch;
  bool hashValid = false;
};

// Finds, creating it on the way, the node that covers exactly [start, start + size)
// of `node`; none (after "ASSERT!") when the range does not fit the tree.
AICHTreeNode* FindHash(AICHTreeNode* node, uint64_t start, uint64_t size, int& levels);
// Puts a finished block hash into its leaf below the part node.
void SetBlockHashFromData(AICHTreeNode* part, uint64_t size, uint64_t start, const uint8_t blockHash[20]);
bool VerifyHashTree(AICHTreeNode* node, CSHA& sha, bool deleteBad);

// The blocks of the part being fed: finished block hashes and the block in progress.
// Blocks are hashed as the bytes arrive, so no part-sized buffer is kept.
struct AICHPartBlocks {
  CSHA blockSha;
  uint64_t blockFill = 0;
  std::vector<std::array<uint8_t, 20>> blockHashes;
  // With a `companion`, the same bytes also go into it, each block's compression
  // shared with the block hash (CSHA::UpdateTogether).
  void Feed(const uint8_t* bytes, uint64_t length, CSHA* companion = nullptr);
  void Clear();
};

// Hashes one part's blocks into its subtree; false without a node.
bool CreateHash(AICHPartBlocks& blocks, uint64_t size, AICHTreeNode* part);

class DigestAICH final : public Digest {
 public:
  explicit DigestAICH(uint64_t size);
  void Update(const void* data, int32_t length) override;
  // Update, and the same bytes into `companion` (the SHA-1 of the same data), the
  // whole blocks of both through one compression. The companion gets every byte, also
  // those of a part this digest drops; where their unfinished blocks differ (after such
  // a drop) each is fed on its own.
  void UpdateBeside(CSHA& companion, const void* data, int32_t length);
  // 32, or -6 (the last part does not fit), -1 (the tree is incomplete),
  // -3 (buffer under 33 bytes), -2 (no root hash).
  int32_t Final(char* text, int32_t size) override;
  void Release() override;

 private:
  void Feed(const uint8_t* bytes, int32_t length, CSHA* companion);

  std::unique_ptr<AICHTreeNode> root_;
  AICHPartBlocks blocks_;
  uint64_t partsDone_ = 0;
  uint64_t fill_ = 0;  // bytes of the current part fed so far
};
