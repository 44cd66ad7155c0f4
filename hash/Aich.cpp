/*
 * Builds the AICH tree while data streams in. Feed cuts the input into parts, AICHPartBlocks
 * hashes each part's blocks as bytes arrive, and CreateHash stores those block hashes in the
 * part's subtree, which FindHash creates on demand under a root shaped from the total size. Once a
 * part has its hash, its block nodes are dropped. Final places the last part, recomputes every
 * inner hash, checks the tree with VerifyHashTree and writes the root hash as Base32.
 */
#include "hash/Aich.h"

#include <cstring>
#include <string>

#include "hash/HashText.h"
#include "platform/Console.h"

namespace {

constexpr int kMaxSearchLevels = 22;

// Nodes larger than one part split into parts, all others into blocks: a 20,000,000-byte root
// counts in 9,728,000-byte units, a part node in 184,320-byte units.
uint64_t BaseSizeFor(uint64_t dataSize) { return dataSize > kAichPartSize ? kAichPartSize : kAichBlockSize; }

void Assert() { ConsoleWrite("ASSERT!\n"); }

void HashPair(CSHA& sha, const uint8_t left[20], const uint8_t right[20], uint8_t out[20]) {
  sha.Reset();
  sha.Update(left, 20);
  sha.Update(right, 20);
  sha.Final(out);
}

void DropChildren(AICHTreeNode* node) {
  node->left.reset();
  node->right.reset();
}

}  // namespace

AICHTreeNode::AICHTreeNode(uint64_t size, bool leftBranch)
    : dataSize(size), baseSize(BaseSizeFor(size)), isLeftBranch(leftBranch) {}

// Counts base units, rounding a partial one up, and gives a left-branch node the larger half.
// Example: 20,000,000 bytes with base 9,728,000 is 3 units, so a left branch puts 2 units
// (19,456,000) on the left and 544,000 on the right. As a right branch it puts 1 unit (9,728,000)
// on the left and 10,272,000 on the right.
uint64_t AICHTreeNode::LeftChildSize() const {
  const uint64_t blocks = (dataSize + baseSize - 1) / baseSize;
  return (isLeftBranch ? (blocks + 1) / 2 : blocks / 2) * baseSize;
}

bool AICHTreeNode::HashInnerNodes(CSHA& sha, bool keepValid) {
  if (!left && !right) return true;
  if (!left || !right) {
    Assert();
    return true;
  }
  // Children come first, so a parent is hashed from fresh child hashes; a false from the left
  // child skips the right one.
  if (!left->HashInnerNodes(sha, keepValid) || !right->HashInnerNodes(sha, keepValid)) return false;
  if (keepValid && hashValid) return true;
  if (left->hashValid && right->hashValid) {
    HashPair(sha, left->hash, right->hash, hash);
    hashValid = true;
    return true;
  }
  // When the children have no hashes, the result is whether this node already had one, so false
  // rises from nodes that can be neither kept nor computed.
  return hashValid;
}

AICHTreeNode* FindHash(AICHTreeNode* node, uint64_t start, uint64_t size, int& levels) {
  for (;;) {
    if (++levels > kMaxSearchLevels || start + size > node->dataSize || size > node->dataSize) break;
    if (start == 0 && size == node->dataSize) return node;
    if (node->dataSize <= node->baseSize) break;
    const uint64_t leftSize = node->LeftChildSize();
    const uint64_t rightSize = node->dataSize - leftSize;
    std::unique_ptr<AICHTreeNode>* child;
    uint64_t childSize;
    bool childIsLeft;
    // A range that starts at or past the left child's size belongs to the right child and is
    // rebased to it; a range that straddles the split fits neither child and fails.
    if (start >= leftSize) {
      start -= leftSize;
      if (start + size > rightSize) break;
      child = &node->right;
      childSize = rightSize;
      childIsLeft = false;
    } else {
      if (start + size > leftSize) break;
      child = &node->left;
      childSize = leftSize;
      childIsLeft = true;
    }
    // The missing child is created with the size and side its parent gives; an existing child of
    // another size is reported but still descended into.
    if (!*child)
      *child = std::make_unique<AICHTreeNode>(childSize, childIsLeft);
    else if ((*child)->dataSize != childSize)
      Assert();
    node = child->get();
  }
  Assert();
  return nullptr;
}

void SetBlockHashFromData(AICHTreeNode* part, uint64_t size, uint64_t start, const uint8_t blockHash[20]) {
  if (size > kAichBlockSize) Assert();
  int levels = 0;
  AICHTreeNode* node = FindHash(part, start, size, levels);
  if (node == nullptr) {
    Assert();
    ConsolePrintf("OUT: %s\n", "Critical Error: Failed to Insert SHA-HashBlock, FindHash() failed!");
    return;
  }
  // The node must be counted in blocks and cover exactly this block. A whole part of at most one
  // block also passes, since it is itself counted in blocks.
  if (node->baseSize != kAichBlockSize || node->dataSize != size) {
    Assert();
    ConsolePrintf("OUT: %s\n", "Critical Error: Logical error on values in SetBlockHashFromData");
    return;
  }
  std::memcpy(node->hash, blockHash, 20);
  node->hashValid = true;
}

bool VerifyHashTree(AICHTreeNode* node, CSHA& sha, bool deleteBad) {
  if (!node->hashValid) {
    Assert();
    if (deleteBad) DropChildren(node);
    ConsoleWrite("VerifyHashTree - No masterhash available\n");
    return false;
  }
  if (node->left && !node->left->hashValid) node->left->HashInnerNodes(sha, true);
  if (node->right && !node->right->hashValid) node->right->HashInnerNodes(sha, true);
  const bool leftValid = node->left && node->left->hashValid;
  const bool rightValid = node->right && node->right->hashValid;
  if (leftValid != rightValid) {
    if (deleteBad) DropChildren(node);
    ConsoleWrite("VerifyHashSet failed - Hashtree incomplete\n");
    return false;
  }
  // When neither child has a hash, which includes a node without children, there is nothing to
  // compare and the node passes.
  if (!leftValid) return true;
  uint8_t check[20];
  HashPair(sha, node->left->hash, node->right->hash, check);
  // The stored hash must equal the hash of the two children, and then each child is checked the
  // same way; a mismatch drops this node's children when deleteBad is set.
  if (std::memcmp(check, node->hash, 20) == 0)
    return VerifyHashTree(node->left.get(), sha, deleteBad) && VerifyHashTree(node->right.get(), sha, deleteBad);
  if (deleteBad) DropChildren(node);
  return false;
}

void AICHPartBlocks::Feed(const uint8_t* bytes, uint64_t length, CSHA* companion) {
  while (length > 0) {
    const uint64_t take = std::min(length, kAichBlockSize - blockFill);
    if (companion != nullptr)
      CSHA::UpdateTogether(*companion, blockSha, bytes, static_cast<uint32_t>(take));
    else
      blockSha.Update(bytes, static_cast<uint32_t>(take));
    blockFill += take;
    bytes += take;
    length -= take;
    if (blockFill == kAichBlockSize) {
      blockHashes.emplace_back();
      blockSha.Final(blockHashes.back().data());
      blockSha.Reset();
      blockFill = 0;
    }
  }
}

void AICHPartBlocks::Clear() {
  blockSha.Reset();
  blockFill = 0;
  blockHashes.clear();
}

bool CreateHash(AICHPartBlocks& blocks, uint64_t size, AICHTreeNode* part) {
  if (part == nullptr) return false;
  if (blocks.blockFill > 0) {
    // The part's last block is shorter: it ends with the part.
    blocks.blockHashes.emplace_back();
    blocks.blockSha.Final(blocks.blockHashes.back().data());
  }
  uint64_t done = 0;
  for (size_t i = 0; i < blocks.blockHashes.size(); ++i) {
    const uint64_t start = i * kAichBlockSize;
    // Each hash covers a full block unless the size ends sooner. Example: size 500,000 gives
    // blocks at 0, 184,320 and 368,640, of 184,320, 184,320 and 131,360 bytes.
    const uint64_t blockSize = start + kAichBlockSize <= size ? kAichBlockSize : size - std::min(size, start);
    SetBlockHashFromData(part, blockSize, start, blocks.blockHashes[i].data());
    done += blockSize;
  }
  if (done != size) ConsoleWrite("ASSERT2!\n");
  CSHA sha;
  if (!part->HashInnerNodes(sha, false)) ConsoleWrite("ASSERT2!\n");
  return true;
}

DigestAICH::DigestAICH(uint64_t size) : Digest(AICH), root_(std::make_unique<AICHTreeNode>(size, true)) {
  // A part holds 52 full blocks and one of 143,360 bytes (52 × 184,320 + 143,360 = 9,728,000), so
  // 53 hashes fit without growing.
  blocks_.blockHashes.reserve(kAichPartSize / kAichBlockSize + 1);
}

void DigestAICH::Update(const void* data, int32_t length) {
  Feed(static_cast<const uint8_t*>(data), length, nullptr);
}

void DigestAICH::UpdateBeside(CSHA& companion, const void* data, int32_t length) {
  Feed(static_cast<const uint8_t*>(data), length, &companion);
}

void DigestAICH::Feed(const uint8_t* bytes, int32_t length, CSHA* companion) {
  if (length <= 0) return;
  if (!root_) {
    if (companion != nullptr) companion->Update(bytes, static_cast<uint32_t>(length));
    return;
  }
  uint64_t rest = static_cast<uint64_t>(length);
  while (rest > kAichPartSize - fill_) {
    // A part is placed only once bytes beyond its end arrive. When it does not fit
    // the tree its bytes are dropped, so keep what is needed to undo the feed.
    const CSHA savedSha = blocks_.blockSha;
    const uint64_t savedBlockFill = blocks_.blockFill;
    const size_t savedBlocks = blocks_.blockHashes.size();
    const uint64_t take = kAichPartSize - fill_;
    blocks_.Feed(bytes, take, companion);
    int levels = 0;
    // The part to close starts partsDone_ parts into the data and is a full part, because bytes
    // past it have already arrived.
    AICHTreeNode* part = FindHash(root_.get(), partsDone_ * kAichPartSize, kAichPartSize, levels);
    if (!CreateHash(blocks_, kAichPartSize, part)) {
      ConsoleWrite("CreateHash FAILED!\n");
      blocks_.blockSha = savedSha;
      blocks_.blockFill = savedBlockFill;
      blocks_.blockHashes.resize(savedBlocks);
      // The companion hashes the whole data, dropped bytes too.
      if (companion != nullptr) companion->Update(bytes + take, static_cast<uint32_t>(rest - take));
      return;
    }
    // The part's hash is all the tree above needs; its block nodes can go.
    if (part->hashValid) DropChildren(part);
    ++partsDone_;
    fill_ = 0;
    blocks_.Clear();
    bytes += take;
    rest -= take;
  }
  blocks_.Feed(bytes, rest, companion);
  fill_ += rest;
}

int32_t DigestAICH::Final(char* text, int32_t size) {
  if (!root_) return -2;
  int levels = 0;
  // The last part is whatever is left: fill_ bytes after partsDone_ full parts. With size 0 and no
  // input, the root itself is that part, gets no hash, and VerifyHashTree fails, so Final returns
  // -1.
  AICHTreeNode* part = FindHash(root_.get(), partsDone_ * kAichPartSize, fill_, levels);
  if (!CreateHash(blocks_, fill_, part)) return -6;
  {
    CSHA sha;
    root_->HashInnerNodes(sha, false);
  }
  {
    CSHA sha;
    if (!VerifyHashTree(root_.get(), sha, true)) return -1;
  }
  // 20 bytes take 32 Base32 characters, plus the terminator.
  if (size < 33) return -3;
  if (!root_->hashValid) return -2;
  const std::string base32 = ToBase32(root_->hash, 20);
  std::memcpy(text, base32.c_str(), base32.size() + 1);
  return static_cast<int32_t>(base32.size());
}

void DigestAICH::Release() {
  root_.reset();
  blocks_.Clear();
  blocks_.blockHashes.shrink_to_fit();
}
