// Runs of zeros between and after Ogg pages (a preallocated or sparse file): the page
// search passes them, and the pages after them read as if the zeros were not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "OggWriter.h"
#include "TestSupport.h"
#include "ogg/OggParser.h"

namespace {

using oggtest::DataPacket;
using oggtest::OggWriter;
using oggtest::OgmHeader;

struct Outcome {
  int tracks = 0;
  int64_t duration = 0;
  int64_t dataBytes = 0;
  std::string userData;
  bool ended = false;  // the last step said no page follows
};

Outcome ParseAll(const std::string& path) {
  OggParser parser(path);
  Outcome outcome;
  for (int i = 0; i < 1000000 && !outcome.ended; ++i) outcome.ended = parser.ParseStep() < 0;
  outcome.tracks = parser.GetTrackCount();
  if (outcome.tracks > 0) {
    outcome.duration = parser.GetTrack(0)->duration;
    outcome.dataBytes = parser.GetTrack(0)->dataBytes;
  }
  outcome.userData = parser.GetUserData();
  return outcome;
}

// One OGM video stream: its header page and `count` data pages, cut after `cut` of them.
struct Stream {
  std::string before;
  std::string after;
};
Stream Pages(int count, int cut) {
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (i == cut) at = w.Bytes().size();
    w.Packet(1, DataPacket(0x08, 0, std::string(3000, 'v')), i);
  }
  if (at == 0) at = w.Bytes().size();
  return {w.Bytes().substr(0, at), w.Bytes().substr(at)};
}

class OggZeroRun : public testing::TestWithParam<size_t> {
 protected:
  testsupport::TempDir dir;
};

TEST_P(OggZeroRun, PagesAfterTheRunReadAsWithout) {
  const auto [before, after] = Pages(50, 40);
  // The start of a page that never ends, then the zeros: its body waits in the search.
  const std::string begun = after.substr(0, 40);
  const Outcome plain = ParseAll(dir.Write("plain.ogg", before + after));
  ASSERT_EQ(plain.tracks, 1);
  for (const std::string& cut : {std::string(), begun}) {
    const Outcome zeros = ParseAll(dir.Write("zeros.ogg", before + cut + std::string(GetParam(), '\0') + after));
    EXPECT_TRUE(zeros.ended);
    EXPECT_EQ(zeros.tracks, 1);
    EXPECT_EQ(zeros.duration, plain.duration) << cut.size();
    EXPECT_EQ(zeros.dataBytes, plain.dataBytes) << cut.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, OggZeroRun,
                         testing::Values(1, 32768, (size_t{1} << 20) - 1, (size_t{1} << 20) + 32768,
                                         (size_t{3} << 20) + 7));

TEST(OggZeroRuns, UserDataBeforeTheZerosIsStillFound) {
  testsupport::TempDir dir;
  // A start code near the start, then zeros up to where the search may skip them.
  const Stream stream = Pages(4, 2);
  const std::string bytes =
      stream.before + std::string("\0\0\1\xB2" "Enc1\0\0", 10) + std::string(3 << 20, '\0') + stream.after;
  EXPECT_EQ(ParseAll(dir.Write("u.ogg", bytes)).userData, "Enc1");
}

TEST(OggZeroRuns, SparseZerosToTheEndEndTheParse) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("sparse.ogg", Pages(8, 8).before);
  const Outcome plain = ParseAll(path);
  std::filesystem::resize_file(path, uint64_t{1} << 30);
  const Outcome sparse = ParseAll(path);
  EXPECT_TRUE(sparse.ended);
  EXPECT_EQ(sparse.tracks, 1);
  EXPECT_EQ(sparse.duration, plain.duration);
  EXPECT_GT(sparse.duration, 0);
}

}  // namespace
