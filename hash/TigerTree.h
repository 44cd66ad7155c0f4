#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

// Tiger tree hash over 1,024-byte leaves (THEX). Every update starts new leaves at its
// own first byte, so only feeds whose lengths (but the last) are multiples of 1,024
// give the standard tree. The root is built from the first ceil(total / 1,024) leaves.
//
// Leaves are folded into a stack of pending subtree roots as they come, so memory
// stays at a few dozen nodes whatever the size. A leaf whose index is not yet known
// to lie inside the final tree (only an update of odd length makes such leaves) waits
// until enough bytes arrive to settle it; at finalize the unsettled ones are dropped.
class TigerTree {
 public:
  using Node = std::array<uint8_t, 24>;
  static constexpr uint64_t kLeafSize = 1024;

  void Update(const uint8_t* data, int32_t length);
  Node Finalize();

 private:
  struct Pending {
    Node hash;
    uint32_t level;  // the subtree holds 2^level leaves
  };
  void AddLeaf(const Node& leaf);
  void SettleLeaves();
  void PushSettled(const Node& leaf);

  std::vector<Pending> stack_;
  std::deque<Node> unsettled_;
  uint64_t leafCount_ = 0;      // leaves made so far, settled or not
  uint64_t settledCount_ = 0;   // leaves folded into the stack
  uint64_t byteCount_ = 0;
};
