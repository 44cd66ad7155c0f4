// Rules of the algorithms themselves: the tree shapes, the text writers, the variants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hash/Ed2k.h"
#include "hash/HashText.h"
#include "hash/Md4.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Tiger.h"
#include "hash/TigerTree.h"
#include "tests/hash/HashTestSupport.h"

namespace {

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

std::string TigerHex(const uint8_t* data, size_t length) {
  uint8_t digest[24];
  TigerHash(data, length, digest);
  return ToHex(digest, 24);
}

using Node = TigerTree::Node;

Node Leaf(const uint8_t* data, size_t length) {
  std::vector<uint8_t> message(1, 0x00);
  message.insert(message.end(), data, data + length);
  Node node;
  TigerHash(message.data(), message.size(), node.data());
  return node;
}

Node Inner(const Node& left, const Node& right) {
  std::vector<uint8_t> message(1, 0x01);
  message.insert(message.end(), left.begin(), left.end());
  message.insert(message.end(), right.begin(), right.end());
  Node node;
  TigerHash(message.data(), message.size(), node.data());
  return node;
}

Node TreeOf(const std::vector<uint8_t>& data, const std::vector<int32_t>& updates) {
  TigerTree tree;
  size_t offset = 0;
  for (int32_t length : updates) {
    tree.Update(data.data() + offset, length);
    offset += static_cast<size_t>(length);
  }
  return tree.Finalize();
}

TEST(TigerTest, KnownValues) {
  // The published test vectors of Tiger (with the 0x01 padding byte).
  EXPECT_EQ(TigerHex(nullptr, 0), "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3");
  EXPECT_EQ(TigerHex(Bytes("abc"), 3), "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93");
}

TEST(TigerTest, PiecesEqualOneUpdate) {
  const std::vector<uint8_t> data = hash_test::MakeBytes(1000);
  TigerState tiger;
  TigerStart(tiger);
  for (size_t offset = 0, step = 1; offset < data.size(); offset += step, step = step * 3 % 71 + 1)
    TigerUpdate(tiger, data.data() + offset, std::min(step, data.size() - offset));
  uint8_t digest[24];
  TigerFinal(tiger, digest);
  EXPECT_EQ(ToHex(digest, 24), TigerHex(data.data(), data.size()));
}

TEST(TigerTreeTest, EmptyTreeIsLeafOfNoData) {
  TigerTree none;
  const Node root = none.Finalize();
  EXPECT_EQ(ToBase32(root.data(), 24), "LWPNACQDBZRYXW3VHJVCJ64QBZNGHOHHHZWCLNQ");
  TigerTree empty;
  empty.Update(nullptr, 0);
  EXPECT_EQ(empty.Finalize(), root);
}

TEST(TigerTreeTest, ShapeFollowsLargestPowerOfTwo) {
  const std::vector<uint8_t> d = hash_test::MakeBytes(5 * 1024);
  const uint8_t* p = d.data();
  EXPECT_EQ(TreeOf(d, {1024}), Leaf(p, 1024));
  EXPECT_EQ(TreeOf(d, {1025}), Inner(Leaf(p, 1024), Leaf(p + 1024, 1)));
  EXPECT_EQ(TreeOf(d, {3072}), Inner(Inner(Leaf(p, 1024), Leaf(p + 1024, 1024)), Leaf(p + 2048, 1024)));
  const Node left4 = Inner(Inner(Leaf(p, 1024), Leaf(p + 1024, 1024)), Inner(Leaf(p + 2048, 1024), Leaf(p + 3072, 1024)));
  EXPECT_EQ(TreeOf(d, {5 * 1024}), Inner(left4, Leaf(p + 4096, 1024)));
}

TEST(TigerTreeTest, EveryUpdateStartsNewLeaves) {
  const std::vector<uint8_t> d = hash_test::MakeBytes(3072);
  const uint8_t* p = d.data();
  EXPECT_EQ(TreeOf(d, {2048, 1000}), TreeOf(d, {3048}));
  EXPECT_EQ(TreeOf(d, {1024, 1024, 1024}), TreeOf(d, {3072}));
  // 1,500 + 1,500 makes four leaves: 0-1023, 1024-1499, 1500-2523, 2524-2999. The root
  // spans ceil(3000 / 1024) = 3 leaf places, which take the first three of them.
  const Node split = TreeOf(d, {1500, 1500});
  EXPECT_NE(split, TreeOf(d, {3000}));
  EXPECT_EQ(split, Inner(Inner(Leaf(p, 1024), Leaf(p + 1024, 476)), Leaf(p + 1500, 1024)));
  // An empty first update puts the leaf of no data first.
  EXPECT_EQ(TreeOf(d, {0, 1024}), TreeOf(d, {0}));
}

TEST(TigerTreeTest, ManyOddUpdatesMatchTheLeafRule) {
  // 700 updates of 1,500 bytes: 1,400 leaves, of which the first 1,026 form the tree.
  const std::vector<uint8_t> d = hash_test::MakeBytes(700 * 1500);
  std::vector<Node> leaves;
  for (size_t call = 0; call < 700; ++call) {
    leaves.push_back(Leaf(d.data() + call * 1500, 1024));
    leaves.push_back(Leaf(d.data() + call * 1500 + 1024, 476));
  }
  leaves.resize((d.size() + 1023) / 1024);
  std::vector<Node> level = leaves;
  while (level.size() > 1) {
    std::vector<Node> up;
    for (size_t i = 0; i < level.size(); i += 2) up.push_back(i + 1 < level.size() ? Inner(level[i], level[i + 1]) : level[i]);
    level = up;
  }
  EXPECT_EQ(TreeOf(d, std::vector<int32_t>(700, 1500)), level[0]);
}

TEST(HashTextTest, Base32AndHex) {
  struct Case {
    const char* bytes;
    const char* base32;
  };
  // RFC 4648's vectors, without the padding.
  for (const Case& c : {Case{"", ""}, Case{"f", "MY"}, Case{"fo", "MZXQ"}, Case{"foo", "MZXW6"},
                        Case{"foob", "MZXW6YQ"}, Case{"fooba", "MZXW6YTB"}, Case{"foobar", "MZXW6YTBOI"}})
    EXPECT_EQ(ToBase32(Bytes(c.bytes), std::strlen(c.bytes)), c.base32) << c.bytes;
  const std::vector<uint8_t> root = hash_test::MakeBytes(24);
  EXPECT_EQ(ToBase32(root.data(), 24).size(), 39u);
  EXPECT_EQ(ToBase32(root.data(), 20).size(), 32u);

  const uint8_t twoBytes[] = {0x00, 0xAB};
  EXPECT_EQ(ToHex(twoBytes, 2), "00AB");
  char raw[5] = {'x', 'x', 'x', 'x', '!'};
  WriteHex(twoBytes, 2, raw);
  EXPECT_EQ(std::string(raw, 5), "00AB!");
}

TEST(Sha1Test, KnownValue) {
  CSHA sha;
  sha.Update(Bytes("abc"), 3);
  uint8_t out[20];
  sha.Final(out);
  EXPECT_EQ(ToHex(out, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Md4Test, EmptyAndSelfTest) {
  HashMD4 md4;
  uint8_t out[16];
  md4.Final(out);
  EXPECT_EQ(ToHex(out, 16), "31D6CFE0D16AE931B73C59D7E0C089C0");
  hash_test::StdoutCapture capture;
  EXPECT_TRUE(HashMD4::SelfTest());
  EXPECT_EQ(capture.Stop(), "31D6CFE0D16AE931B73C59D7E0C089C0 31D6CFE0D16AE931B73C59D7E0C089C0 0\r\n");
}

// The three 64-byte block hashes share their buffering: however the bytes are split
// (short pieces that fill a block in several steps, pieces that end exactly on a block,
// pieces that complete one block and carry whole ones), the digest is that of one update.
std::vector<std::string> BlockDigestsOf(const std::vector<uint8_t>& data, const std::vector<size_t>& updates) {
  HashMD4 md4;
  MD5Context md5;
  MD5Init(md5);
  CSHA sha;
  size_t offset = 0;
  for (size_t length : updates) {
    md4.Update(data.data() + offset, length);
    MD5Update(md5, data.data() + offset, length);
    sha.Update(data.data() + offset, static_cast<uint32_t>(length));
    offset += length;
  }
  uint8_t out4[16], out5[16], out1[20];
  md4.Final(out4);
  MD5Final(md5, out5);
  sha.Final(out1);
  return {ToHex(out4, 16), ToHex(out5, 16), ToHex(out1, 20)};
}

TEST(BlockHashTest, UpdateSplitsDoNotMatter) {
  const std::vector<uint8_t> data = hash_test::MakeBytes(1000);
  const std::vector<std::string> whole = BlockDigestsOf(data, {1000});
  const std::vector<std::vector<size_t>> splits = {
      std::vector<size_t>(1000, 1),  // byte by byte
      {63, 1, 64, 872},              // fills a block exactly, then whole blocks and a tail
      {10, 20, 30, 200, 740},        // completes a held block and carries whole ones
      {64, 128, 0, 808},             // on block boundaries, and an empty update
      {999, 1},
  };
  for (const std::vector<size_t>& split : splits) EXPECT_EQ(BlockDigestsOf(data, split), whole) << split.size();
}

std::string Ed2kOf(const std::vector<uint8_t>& data, const std::vector<size_t>& updates) {
  HashED2K ed2k;
  size_t offset = 0;
  for (size_t length : updates) {
    ed2k.Update(data.data(), offset, length);
    offset += length;
  }
  if (offset < data.size()) ed2k.Update(data.data(), offset, data.size() - offset);
  char out[64];
  ed2k.Final(out);
  return std::string(out, 64);
}

TEST(Ed2kTest, UpdateSplitsDoNotMatter) {
  const size_t p = HashED2K::kPartSize;
  const std::vector<uint8_t> data = hash_test::MakeBytes(2 * p + 5);
  const std::string whole = Ed2kOf(data, {});
  EXPECT_EQ(Ed2kOf(data, {p, p}), whole);                      // stops exactly at the boundaries
  EXPECT_EQ(Ed2kOf(data, {p - 1, 2, p + 1}), whole);           // crosses them in the middle
  EXPECT_EQ(Ed2kOf(data, {16777216}), whole);                  // the largest ring buffer
  EXPECT_EQ(Ed2kOf(data, std::vector<size_t>(19456, 1000)), whole);
  EXPECT_EQ(whole.substr(0, 32), whole.substr(32));            // not a multiple of the part size
}

TEST(Ed2kTest, NoData) {
  HashED2K ed2k;
  char out[64];
  ed2k.Final(out);
  EXPECT_EQ(std::string(out, 64), "31D6CFE0D16AE931B73C59D7E0C089C031D6CFE0D16AE931B73C59D7E0C089C0");
}

}  // namespace
