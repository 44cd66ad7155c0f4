// The digest set's contract and the AICH tree's error results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hash/Aich.h"
#include "hash/DigestSet.h"
#include "tests/hash/HashTestSupport.h"

namespace {

constexpr uint64_t P = kAichPartSize;
constexpr uint64_t B = kAichBlockSize;

std::string ResultOf(DigestSet* set, int32_t type) {
  char text[128];
  std::memset(text, 0, sizeof text);
  const int32_t length = GetDigestResult(set, type, text, sizeof text);
  return length < 0 ? "error " + std::to_string(length) : std::string(text, static_cast<size_t>(length));
}

std::vector<std::string> AllTexts(const std::vector<uint8_t>& data, const std::vector<size_t>& updates) {
  DigestSet* set = CreateDigestSet(0x3f, data.size());
  size_t offset = 0;
  for (size_t length : updates) {
    UpdateDigestSet(set, data.data() + offset, static_cast<int32_t>(length));
    offset += length;
  }
  UpdateDigestSet(set, data.data() + offset, static_cast<int32_t>(data.size() - offset));
  std::vector<std::string> texts;
  for (int32_t type : {TTH, SHA, AICH, ED2K, CRC, MD5}) texts.push_back(ResultOf(set, type));
  FreeDigestSet(set);
  return texts;
}

TEST(DigestSetTest, NoKnownBitGivesNoSet) {
  for (int32_t bits : {0, 0x40, 0x80, 0x1000}) {
    DigestSet* set = CreateDigestSet(bits, 10);
    EXPECT_EQ(set, nullptr) << bits;
    char text[8];
    EXPECT_EQ(UpdateDigestSet(set, "x", 1), -1);
    EXPECT_EQ(GetDigestResult(set, CRC, text, sizeof text), -1);
    FreeDigestSet(set);
  }
}

TEST(DigestSetTest, CreationOrderAndOtherBitsIgnored) {
  DigestSet* set = CreateDigestSet(0x3f | 0x2400, 0);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 6);
  const int32_t order[] = {TTH, SHA, AICH, ED2K, CRC, MD5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(set->digests[i]->Type(), order[i]);
  FreeDigestSet(set);
}

TEST(DigestSetTest, MissingTypeIsReportedAndKeepsTheSet) {
  DigestSet* set = CreateDigestSet(SHA, 3);
  UpdateDigestSet(set, "abc", 3);
  char text[64];
  hash_test::StdoutCapture capture;
  EXPECT_EQ(GetDigestResult(set, AICH, text, sizeof text), 0);
  EXPECT_EQ(capture.Stop(), "NO SUCH TYPE: 4\n");
  EXPECT_EQ(ResultOf(set, SHA), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  FreeDigestSet(set);
}

// Asked without room for the text, a digest is not finalised but its state is freed:
// asked again it has nothing left to finalise (-2). CRC has no state to free and
// still gives its text.
TEST(DigestSetTest, NoBufferSkipsFinalButReleases) {
  for (int32_t type : {TTH, SHA, AICH, ED2K, MD5}) {
    DigestSet* set = CreateDigestSet(type | CRC, 3);
    UpdateDigestSet(set, "abc", 3);
    char text[64];
    EXPECT_EQ(GetDigestResult(set, type, nullptr, sizeof text), 0) << type;
    EXPECT_EQ(ResultOf(set, type), "error -2") << type;
    EXPECT_EQ(GetDigestResult(set, CRC, text, 0), 0);
    EXPECT_EQ(ResultOf(set, CRC), "352441C2");  // rhash --crc32 of "abc"
    FreeDigestSet(set);
  }
}

TEST(DigestSetTest, TextsOfNoData) {
  DigestSet* set = CreateDigestSet(CRC | MD5 | ED2K | TTH, 0);
  EXPECT_EQ(ResultOf(set, CRC), "00000000");
  EXPECT_EQ(ResultOf(set, MD5), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(ResultOf(set, TTH), "LWPNACQDBZRYXW3VHJVCJ64QBZNGHOHHHZWCLNQ");
  FreeDigestSet(set);
}

TEST(DigestSetTest, Ed2kTextIsSixtyFourBareDigits) {
  DigestSet* set = CreateDigestSet(ED2K, 0);
  char text[128];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(GetDigestResult(set, ED2K, text, sizeof text), 64);
  EXPECT_EQ(std::string(text, 65), "31D6CFE0D16AE931B73C59D7E0C089C031D6CFE0D16AE931B73C59D7E0C089C0#");
  FreeDigestSet(set);
}

TEST(DigestSetTest, UpdateLengthsInKiBStepsDoNotMatter) {
  const std::vector<uint8_t> data = hash_test::MakeBytes(P + 2 * B + 777);
  const std::vector<std::string> whole = AllTexts(data, {});
  EXPECT_EQ(AllTexts(data, {1024, 1024 * 9499, 1024 * 300}), whole);
  EXPECT_EQ(AllTexts(data, std::vector<size_t>(9000, 1024 * 1)), whole);
}

// SHA and AICH in one set are fed together; what each gives, texts, error results and
// printed lines, must be what it gives in a set of its own. The AICH digest drops a
// part that does not fit its tree, while the SHA-1 still takes those bytes: after that
// their unfinished blocks differ, and each is fed on its own.
struct PairCase {
  const char* name;
  uint64_t declared;  // the size the set is made for; 0: the bytes fed
  std::vector<uint64_t> updates;
  bool aichText;  // the AICH digest has a root (else an error result)
};

struct PairOutcome {
  std::string sha, aich, output;
};

PairOutcome FeedSets(const std::vector<int32_t>& sets, const PairCase& c, const std::vector<uint8_t>& data) {
  PairOutcome outcome;
  hash_test::StdoutCapture capture;
  for (int32_t bits : sets) {
    DigestSet* set = CreateDigestSet(bits, c.declared != 0 ? c.declared : data.size());
    uint64_t offset = 0;
    for (uint64_t length : c.updates) {
      UpdateDigestSet(set, data.data() + offset, static_cast<int32_t>(length));
      offset += length;
    }
    if (bits & SHA) outcome.sha = ResultOf(set, SHA);
    if (bits & AICH) outcome.aich = ResultOf(set, AICH);
    FreeDigestSet(set);
  }
  outcome.output = capture.Stop();
  return outcome;
}

TEST(DigestSetTest, ShaAndAichFedTogetherGiveWhatEachGivesAlone) {
  const PairCase cases[] = {
      {"odd pieces across leaves", 0, {1, 63, 65, B - 200, 1000, 777, 64 * 7, B - 1734, 100 + 128 + 5}, true},
      {"pieces across a part", 0, {P - 64, 63, 65, B - 1, 4}, true},
      {"a first part that does not fit", 100, {P + 10, 3, 61, 200}, false},
      // The tree then takes the next call's bytes as its data, and has a root.
      {"a dropped part, then what the tree holds", 1000, {P + 10, 1000}, true},
      {"a second part that does not fit", P + 100, {P + 50, P, 7, 64 * 3}, false},
      {"two parts in one piece", 0, {8000000, 2 * P + B - 8000000}, true},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t total = 0;
    for (uint64_t length : c.updates) total += length;
    const std::vector<uint8_t> data = hash_test::MakeBytes(total);
    const PairOutcome together = FeedSets({SHA | AICH}, c, data);
    const PairOutcome apart = FeedSets({SHA, AICH}, c, data);
    EXPECT_EQ(together.sha, apart.sha);
    EXPECT_EQ(together.aich, apart.aich);
    EXPECT_EQ(together.output, apart.output);
    EXPECT_EQ(together.sha.size(), 40u);
    EXPECT_EQ(together.aich.size() == 32, c.aichText) << together.aich;
  }
}

TEST(AichTest, SplitsAcrossPartsGiveOneRoot) {
  // 8,000,000 bytes held, then one 16 MiB update that completes two parts.
  const std::vector<uint8_t> data = hash_test::MakeBytes(8000000 + 16777216);
  auto root = [&](const std::vector<size_t>& updates) {
    DigestAICH aich(data.size());
    size_t offset = 0;
    for (size_t length : updates) {
      aich.Update(data.data() + offset, static_cast<int32_t>(length));
      offset += length;
    }
    char text[33];
    EXPECT_EQ(aich.Final(text, sizeof text), 32);
    return std::string(text);
  };
  const std::string whole = root({data.size()});
  EXPECT_EQ(root({8000000, 16777216}), whole);
  EXPECT_EQ(root({P, P, data.size() - 2 * P}), whole);
  EXPECT_EQ(root({1, B - 1, 3, P - 7, data.size() - P - B + 4}), whole);
}

struct AichErrorCase {
  const char* name;
  uint64_t declared;
  std::vector<uint64_t> updates;
  int32_t bufferSize;
  int32_t result;
  const char* output;
};

TEST(AichTest, ErrorResults) {
  const AichErrorCase cases[] = {
      {"empty data", 0, {}, 33, -1, "ASSERT!\nVerifyHashTree - No masterhash available\n"},
      {"buffer of 32 bytes", B, {B}, 32, -3, ""},
      {"buffer of 33 bytes", B, {B}, 33, 32, ""},
      {"half the blocks", 2 * B, {B}, 33, -1, "ASSERT!\nASSERT!\nVerifyHashTree - No masterhash available\n"},
      {"last part not a node", 3 * B, {B + 1}, 33, -6, "ASSERT!\n"},
      {"more than declared at the end", 100, {200}, 33, -6, "ASSERT!\n"},
      {"more than declared, a part too many", 100, {P + 10}, 33, -6, "ASSERT!\nCreateHash FAILED!\nASSERT!\n"},
  };
  for (const AichErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t total = 0;
    for (uint64_t length : c.updates) total += length;
    const std::vector<uint8_t> data = hash_test::MakeBytes(total);
    hash_test::StdoutCapture capture;
    DigestAICH aich(c.declared);
    uint64_t offset = 0;
    for (uint64_t length : c.updates) {
      aich.Update(data.data() + offset, static_cast<int32_t>(length));
      offset += length;
    }
    char text[64] = {};
    EXPECT_EQ(aich.Final(text, c.bufferSize), c.result);
    EXPECT_EQ(capture.Stop(), c.output);
    if (c.result < 0) {
      EXPECT_STREQ(text, "");
    }
  }
}

}  // namespace
