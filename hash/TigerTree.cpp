#include "hash/TigerTree.h"

#include <algorithm>
#include <cstring>

#include "hash/Tiger.h"

namespace {

TigerTree::Node LeafHash(const uint8_t* data, size_t length) {
  uint8_t message[1 + TigerTree::kLeafSize];
  message[0] = 0x00;
  if (length > 0) std::memcpy(message + 1, data, length);
  TigerTree::Node leaf;
  TigerHash(message, 1 + length, leaf.data());
  return leaf;
}

TigerTree::Node InnerHash(const TigerTree::Node& left, const TigerTree::Node& right) {
  uint8_t message[1 + 2 * 24];
  message[0] = 0x01;
  std::memcpy(message + 1, left.data(), 24);
  std::memcpy(message + 25, right.data(), 24);
  TigerTree::Node node;
  TigerHash(message, sizeof message, node.data());
  return node;
}

}  // namespace

void TigerTree::PushSettled(const Node& leaf) {
  stack_.push_back({leaf, 0});
  ++settledCount_;
  // Two equal subtrees side by side always pair up: the left half of any node is the
  // largest power-of-two count of leaves below the whole.
  while (stack_.size() >= 2 && stack_[stack_.size() - 1].level == stack_[stack_.size() - 2].level) {
    Pending right = stack_.back();
    stack_.pop_back();
    Pending& left = stack_.back();
    left.hash = InnerHash(left.hash, right.hash);
    ++left.level;
  }
}

void TigerTree::SettleLeaves() {
  // Leaf i belongs to the final tree once i < ceil(bytes / 1,024); the count only grows.
  const uint64_t needed = (byteCount_ + kLeafSize - 1) / kLeafSize;
  while (settledCount_ < needed && !unsettled_.empty()) {
    PushSettled(unsettled_.front());
    unsettled_.pop_front();
  }
}

void TigerTree::AddLeaf(const Node& leaf) {
  ++leafCount_;
  const uint64_t needed = (byteCount_ + kLeafSize - 1) / kLeafSize;
  if (unsettled_.empty() && settledCount_ < needed)
    PushSettled(leaf);
  else
    unsettled_.push_back(leaf);
}

void TigerTree::Update(const uint8_t* data, int32_t length) {
  if (length <= 0) {
    // The leaf of no data, only as the very first leaf.
    if (leafCount_ == 0) {
      ++leafCount_;
      unsettled_.push_back(LeafHash(data, 0));
    }
    return;
  }
  byteCount_ += static_cast<uint64_t>(length);
  // Settle what the new total already covers before adding this call's leaves.
  SettleLeaves();
  const uint64_t total = static_cast<uint64_t>(length);
  uint64_t offset = 0;
  for (; offset + 2 * kLeafSize <= total; offset += 2 * kLeafSize) {
    Node first, second;
    TigerLeafPair(data + offset, data + offset + kLeafSize, first.data(), second.data());
    AddLeaf(first);
    AddLeaf(second);
  }
  for (; offset < total; offset += kLeafSize) AddLeaf(LeafHash(data + offset, std::min(kLeafSize, total - offset)));
}

TigerTree::Node TigerTree::Finalize() {
  if (byteCount_ == 0) {
    // No data: the root is the first leaf, the leaf of no data when none came.
    if (!unsettled_.empty()) return unsettled_.front();
    return LeafHash(nullptr, 0);
  }
  SettleLeaves();
  unsettled_.clear();
  // A node without a partner is carried up unchanged; fold the stack right to left.
  Node root = stack_.back().hash;
  for (size_t i = stack_.size() - 1; i-- > 0;) root = InnerHash(stack_[i].hash, root);
  return root;
}
