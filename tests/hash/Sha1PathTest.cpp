// Every SHA-1 path this CPU runs against the plain code, and the paths' choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hash/HashText.h"
#include "hash/Sha1.h"
#include "hash/Sha1Testing.h"
#include "tests/hash/HashTestSupport.h"

// The case names say which path; this says it in failure lines.
void PrintTo(const Sha1Path& path, std::ostream* out) { *out << path.name; }

namespace {

// Puts the process back on the path of this CPU, whatever a case chose.
struct BestPathAfter {
  ~BestPathAfter() { sha1_testing::UseBestPath(true); }
};

std::string ShaOfPieces(const uint8_t* data, size_t size, const std::vector<size_t>& pieces) {
  CSHA sha;
  size_t done = 0;
  for (size_t piece : pieces) {
    sha.Update(data + done, static_cast<uint32_t>(piece));
    done += piece;
  }
  sha.Update(data + done, static_cast<uint32_t>(size - done));
  uint8_t out[20];
  sha.Final(out);
  return ToHex(out, 20);
}

std::string ShaOf(const std::string& text, const std::vector<size_t>& pieces = {}) {
  return ShaOfPieces(reinterpret_cast<const uint8_t*>(text.data()), text.size(), pieces);
}

class Sha1PathTest : public ::testing::TestWithParam<Sha1Path> {
 protected:
  void SetUp() override {
    if (!GetParam().runsHere()) GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " path";
  }
};

TEST_P(Sha1PathTest, EqualsThePlainCodeAtAnyLengthAndAlignment) {
  const std::vector<uint8_t> data = hash_test::MakeBytes(64 * 70 + 64);
  std::mt19937 random(20240611);
  // Block counts around the pairs of the two-block path and its odd last block, then
  // random ones, each from a random start (the paths load unaligned).
  std::vector<size_t> counts = {0, 1, 2, 3, 4, 5, 16, 17, 69, 70};
  for (int i = 0; i < 40; ++i) counts.push_back(random() % 71);
  for (size_t blocks : counts) {
    const size_t offset = random() % 64;
    uint32_t plain[5];
    for (uint32_t& word : plain) word = static_cast<uint32_t>(random());
    uint32_t other[5];
    std::memcpy(other, plain, sizeof plain);
    Sha1BlocksPortable(plain, data.data() + offset, blocks);
    GetParam().blocks(other, data.data() + offset, blocks);
    EXPECT_EQ(0, std::memcmp(plain, other, sizeof plain)) << blocks << " blocks from byte " << offset;
  }
}

TEST_P(Sha1PathTest, TwoStatesEqualTwoPlainCompressions) {
  const std::vector<uint8_t> data = hash_test::MakeBytes(64 * 70 + 64);
  std::mt19937 random(20261217);
  // As above: the pairs of the two-block path and its odd last block, then random
  // counts, each from a random start and into two different random states.
  std::vector<size_t> counts = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 69, 70};
  for (int i = 0; i < 40; ++i) counts.push_back(random() % 71);
  for (size_t blocks : counts) {
    const size_t offset = random() % 64;
    uint32_t first[5], second[5];
    for (uint32_t& word : first) word = static_cast<uint32_t>(random());
    for (uint32_t& word : second) word = static_cast<uint32_t>(random());
    uint32_t plainFirst[5], plainSecond[5];
    std::memcpy(plainFirst, first, sizeof first);
    std::memcpy(plainSecond, second, sizeof second);
    Sha1BlocksPortable(plainFirst, data.data() + offset, blocks);
    Sha1BlocksPortable(plainSecond, data.data() + offset, blocks);
    GetParam().twoStates(first, second, data.data() + offset, blocks);
    EXPECT_EQ(0, std::memcmp(plainFirst, first, sizeof first)) << "first, " << blocks << " blocks from byte " << offset;
    EXPECT_EQ(0, std::memcmp(plainSecond, second, sizeof second))
        << "second, " << blocks << " blocks from byte " << offset;
  }
}

// Two hashes fed together over random pieces, against each fed alone. `lead` bytes go
// to the first alone beforehand, so that the two hold different numbers of bytes of an
// unfinished block (or, for a multiple of 64, line up again).
TEST_P(Sha1PathTest, UpdateTogetherEqualsTwoSeparateHashes) {
  const BestPathAfter restore;
  ASSERT_TRUE(sha1_testing::UsePath(GetParam().name));
  const std::vector<uint8_t> data = hash_test::MakeBytes(20000);
  std::mt19937 random(37);
  for (const uint32_t lead : {0u, 1u, 17u, 63u, 64u, 128u, 200u}) {
    for (int round = 0; round < 8; ++round) {
      CSHA first, second, firstAlone, secondAlone;
      first.Update(data.data(), lead);
      firstAlone.Update(data.data(), lead);
      size_t done = lead;
      while (done < data.size()) {
        // Pieces under a block, around one, and of many blocks.
        const size_t limit = round % 2 == 0 ? 130 : 3000;
        const size_t piece = std::min<size_t>(random() % limit, data.size() - done);
        CSHA::UpdateTogether(first, second, data.data() + done, static_cast<uint32_t>(piece));
        firstAlone.Update(data.data() + done, static_cast<uint32_t>(piece));
        secondAlone.Update(data.data() + done, static_cast<uint32_t>(piece));
        done += piece;
      }
      uint8_t together[2][20], alone[2][20];
      first.Final(together[0]);
      second.Final(together[1]);
      firstAlone.Final(alone[0]);
      secondAlone.Final(alone[1]);
      EXPECT_EQ(ToHex(together[0], 20), ToHex(alone[0], 20)) << "first, lead " << lead << ", round " << round;
      EXPECT_EQ(ToHex(together[1], 20), ToHex(alone[1], 20)) << "second, lead " << lead << ", round " << round;
    }
  }
}

TEST_P(Sha1PathTest, StandardVectorsThroughCsha) {
  const BestPathAfter restore;
  ASSERT_TRUE(sha1_testing::UsePath(GetParam().name));
  EXPECT_EQ(sha1_testing::PathInUse(), GetParam().name);
  // FIPS 180's examples: one block, two blocks, and a million a's.
  EXPECT_EQ(ShaOf("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(ShaOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  const std::string million(1000000, 'a');
  EXPECT_EQ(ShaOf(million), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
  // Updates that leave part of a block held and hand over odd counts of whole ones.
  EXPECT_EQ(ShaOf(million, {1, 63, 64 * 3, 5, 64 * 1000 + 7, 333333}), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST_P(Sha1PathTest, CshaEqualsThePlainCodeOverRandomPieces) {
  const BestPathAfter restore;
  const std::vector<uint8_t> data = hash_test::MakeBytes(50000);
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const size_t size = random() % data.size();
    std::vector<size_t> pieces;
    for (size_t done = 0; done < size;) {
      const size_t piece = std::min<size_t>(random() % 3000, size - done);
      pieces.push_back(piece);
      done += piece;
    }
    ASSERT_TRUE(sha1_testing::UsePath("portable"));
    const std::string plain = ShaOfPieces(data.data(), size, {});
    ASSERT_TRUE(sha1_testing::UsePath(GetParam().name));
    EXPECT_EQ(ShaOfPieces(data.data(), size, pieces), plain) << size << " bytes in " << pieces.size() << " pieces";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, Sha1PathTest, ::testing::ValuesIn(Sha1Paths().begin(), Sha1Paths().end()),
                         [](const ::testing::TestParamInfo<Sha1Path>& info) {
                           std::string name(info.param.name);
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(Sha1ChoiceTest, TheCpusPathIsTheFirstItRuns) {
  const BestPathAfter restore;
  const Sha1Path* first = nullptr;
  for (const Sha1Path& path : Sha1Paths())
    if (first == nullptr && path.runsHere()) first = &path;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Sha1Paths().back().name, "portable");
  EXPECT_TRUE(Sha1Paths().back().runsHere());
  EXPECT_EQ(sha1_testing::UseBestPath(true), first->name);
  EXPECT_EQ(Sha1Blocks(), first->blocks);
  EXPECT_EQ(Sha1BlocksTwoStates(), first->twoStates);
}

TEST(Sha1ChoiceTest, WithoutTheExtensionsThePathIsNeverTheirs) {
  const BestPathAfter restore;
  const std::string_view name = sha1_testing::UseBestPath(false);
  for (const Sha1Path& path : Sha1Paths()) {
    if (path.name != name) continue;
    EXPECT_FALSE(path.shaExtensions);
    EXPECT_TRUE(path.runsHere());
    EXPECT_EQ(Sha1Blocks(), path.blocks);
    EXPECT_EQ(Sha1BlocksTwoStates(), path.twoStates);
  }
  EXPECT_EQ(sha1_testing::PathInUse(), name);
}

TEST(Sha1ChoiceTest, AnUnknownNameChangesNothing) {
  const BestPathAfter restore;
  ASSERT_TRUE(sha1_testing::UsePath("portable"));
  EXPECT_FALSE(sha1_testing::UsePath("sha-3"));
  EXPECT_EQ(sha1_testing::PathInUse(), "portable");
  EXPECT_EQ(Sha1Blocks(), &Sha1BlocksPortable);
}

}  // namespace
