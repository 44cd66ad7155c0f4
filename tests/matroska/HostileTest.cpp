// Files no muxer writes: every one must end as a defined result, never a crash,
// an abort or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EbmlWriter.h"
#include "MatroskaTestSupport.h"

using namespace ebml_writer;
using matroska_test::File;
using matroska_test::ParseAndScanBytes;

namespace {

std::string OneTrack() { return Master(kTracks, {Track(1, 1, 1, "V_TEST")}); }

std::string ClusterWith(std::initializer_list<std::string> children) { return Master(kCluster, children); }

TEST(MatroskaHostile, BlockBeforeTheClusterTimecodeHasNoClusterPart) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(),
      ClusterWith({SimpleBlock(1, 10, "a"), Uint(kClusterTimecode, 1000), SimpleBlock(1, 0, "b")})})));
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{10000000, 1000000000}));
}

struct BrokenBlock {
  const char* name;
  std::string block;
  // libebml itself refuses some (a block under 4 bytes, one larger than its cluster)
  // and reads on after them; the others end the scan with the error.
  bool endsTheScan;
};

class MatroskaBrokenBlock : public testing::TestWithParam<BrokenBlock> {};

TEST_P(MatroskaBrokenBlock, IsADefinedResult) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(),
      ClusterWith({Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "good"), GetParam().block, SimpleBlock(1, 1, "late")})})));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.scanError, GetParam().endsTheScan);
  // What came before the broken block stays.
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes.front(), 0);
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, GetParam().endsTheScan ? 4u : 8u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatroskaBrokenBlock, testing::Values(
    BrokenBlock{"ShorterThanItsHead", Element(kSimpleBlock, std::string("\x81\x00", 2)), false},
    BrokenBlock{"EmptyBlock", Element(kSimpleBlock, ""), false},
    BrokenBlock{"OnlyItsHead", Element(kSimpleBlock, std::string("\x81\x00\x00\x80", 4)), true},
    BrokenBlock{"ZeroTrackNumberByte", Element(kSimpleBlock, std::string("\x00\x00\x00\x80xyz", 7)), true},
    // Xiph lacing: three frames of 255 and 200 bytes announced, ten bytes there.
    BrokenBlock{"XiphLacingPastTheBlock",
                Element(kSimpleBlock, BlockBody(1, 2, 0x82, std::string("\x02\xFF\x00\xC8", 4) + "0123456789")), true},
    // EBML lacing: a first frame of 0x3FFF bytes in a tiny block.
    BrokenBlock{"EbmlLacingPastTheBlock",
                Element(kSimpleBlock, BlockBody(1, 2, 0x86, std::string("\x01\x7F\xFF", 3) + "abc")), true},
    // EBML lacing of one frame: libmatroska reads the first size even then. A 5-byte
    // size of 0xFFFFFFFF wraps to -1 in its 32-bit sum and passed its check (a leak),
    // one of 0x3FFF runs past the block.
    BrokenBlock{"EbmlLacingOneFrameWrappedSize",
                Element(kSimpleBlock, BlockBody(1, 2, 0x86, std::string("\x00\x08\xFF\xFF\xFF\xFF", 6) + "abc")), true},
    BrokenBlock{"EbmlLacingOneFramePastTheBlock",
                Element(kSimpleBlock, BlockBody(1, 2, 0x86, std::string("\x00\x7F\xFF", 3) + "abc")), true},
    // ... and one of 2 before 3 bytes leaves a byte that libmatroska leaks a frame over.
    BrokenBlock{"EbmlLacingOneFrameShorterThanTheBlock",
                Element(kSimpleBlock, BlockBody(1, 2, 0x86, std::string("\x00\x82", 2) + "abc")), true},
    // Fixed lacing: four equal frames announced in ten bytes.
    BrokenBlock{"FixedLacingUneven", Element(kSimpleBlock, BlockBody(1, 2, 0x84, std::string("\x03", 1) + "0123456789")), true},
    // The block claims more bytes than its cluster holds.
    BrokenBlock{"PastItsCluster", Id(kSimpleBlock) + Size(100000, 4) + BlockBody(1, 3, 0x80, "short"), false}),
    [](const testing::TestParamInfo<BrokenBlock>& info) { return std::string(info.param.name); });

TEST(MatroskaHostile, TruncatedBlockAtTheEndOfTheFile) {
  testsupport::TempDir dir;
  std::string file = File(Join({OneTrack(), ClusterWith({Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "good"),
                                                          SimpleBlock(1, 5, std::string(500, 'x'))})}));
  file.resize(file.size() - 300);
  const auto r = ParseAndScanBytes(dir, file);
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_TRUE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{0}));
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, 4u);
}

TEST(MatroskaHostile, ThreeByteTrackNumberIsAnInvalidTrack) {
  testsupport::TempDir dir;
  // Track number 1 written as a 3-byte VINT: libmatroska would misread it.
  const std::string block = Element(kSimpleBlock, std::string("\x20\x00\x01\x00\x05\x80", 6) + "data");
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(), ClusterWith({Uint(kClusterTimecode, 2), block})})));
  EXPECT_TRUE(r.scanError);
  EXPECT_EQ(r.output, "\nWARNING: Invalid track number: 1 @ 7.00 ms.\n");
}

TEST(MatroskaHostile, ElementPastItsParentShowsTheBox) {
  testsupport::TempDir dir;
  // The second TrackEntry claims more than Tracks holds.
  const std::string tracks = Element(kTracks, Track(1, 1, 1, "V_A") + Id(kTrackEntry) + Size(5000, 2) +
                                                  Uint(kTrackNumber, 2));
  const auto r = ParseAndScanBytes(dir, File(Join({tracks, Master(kInfo, {Text(kTitle, "after")}),
                                                   ClusterWith({Uint(kClusterTimecode, 0)})})));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.parser->GetTrackCount(), 1);
  EXPECT_NE(r.output.find("Exception: Element extends past the end of its parent\n"
                          "File: .\\MatroskaUtils\nFunction: MatroskaInfoParser::Parse_Tracks\nLine:1385\n"),
            std::string::npos);
  // The walk goes on after the damaged element.
  EXPECT_EQ(r.parser->GetSegmentInfo()->title, "after");
}

TEST(MatroskaHostile, ElementPastTheFileIsNotAllocated) {
  testsupport::TempDir dir;
  // A CodecPrivate of 1 GiB in a file of a few bytes, and an attachment of 2 GiB.
  const std::string track = Element(kTrackEntry, Uint(kTrackNumber, 1) + Uint(kTrackUID, 3) +
                                                     Id(kCodecPrivate) + Size(1u << 30, 4) + "abc");
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kTracks, {Track(2, 2, 2, "A")}),
                                                   Element(kTracks, track)})));
  EXPECT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.parser->GetTrackCount(), 1);
  EXPECT_NE(r.output.find("Element extends past the end of"), std::string::npos);
}

TEST(MatroskaHostile, TruncatedTracksShowTheBoxAndKeepTheCompleteTracks) {
  testsupport::TempDir dir;
  std::string file = File(Master(kTracks, {Track(1, 1, 1, "V_A"), Track(2, 2, 2, "A_B", {Text(kTrackName, "cut here")})}));
  file.resize(file.size() - 4);
  const auto r = ParseAndScanBytes(dir, file);
  EXPECT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.parser->GetTrackCount(), 1);
  EXPECT_NE(r.output.find("Function: MatroskaInfoParser::Parse_Tracks"), std::string::npos);
}

// Atoms nested `depth` deep, each with a UID, built front to back.
std::string NestedAtoms(size_t depth) {
  const std::string uid = Uint(kChapterUID, 9);
  const uint64_t atomHead = 1 + 8;
  std::string atoms;
  atoms.reserve(depth * (atomHead + uid.size()));
  for (size_t i = 0; i < depth; ++i) {
    const uint64_t inner = (depth - i - 1) * (atomHead + uid.size()) + uid.size();
    atoms += Id(kChapterAtom) + Size(inner, 8) + uid;
  }
  return atoms;
}

TEST(MatroskaHostile, DeeplyNestedChapterAtomsAreWalkedWithADepthCap) {
  testsupport::TempDir dir;
  const std::string chapters = Element(kChapters, Element(kEditionEntry, NestedAtoms(300000)));
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(), chapters, Master(kInfo, {Text(kTitle, "next")})})));
  ASSERT_EQ(r.parseResult, 0);
  ASSERT_EQ(r.parser->GetChapters().size(), 1u);
  size_t depth = 0;
  for (const MatroskaChapterEntry* e = r.parser->GetChapters().entries[0].get(); e;
       e = e->nested.size() ? e->nested.entries[0].get() : nullptr) {
    ++depth;
  }
  EXPECT_EQ(depth, 64u);
  // The parse continues after the Chapters element.
  EXPECT_EQ(r.parser->GetSegmentInfo()->title, "next");
}

TEST(MatroskaHostile, GarbageAfterTheHeaderEndsQuietly) {
  testsupport::TempDir dir;
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(), Master(kCluster, {junk})})));
  EXPECT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.parser->GetTrackCount(), 1);
}

TEST(MatroskaHostile, SegmentOverFourGiB) {
  testsupport::TempDir dir;
  // A sparse file: one cluster, Cues of 4.5 GiB (a master: libebml refuses binary
  // elements of 2 GiB or more), and a second cluster behind them.
  const uint64_t voidSize = 4500000000ull;
  const std::string first = Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "a")});
  const std::string second = Master(kCluster, {Uint(kClusterTimecode, 5000), SimpleBlock(1, 1, "bc")});
  const std::string voidHead = Id(kCues) + Size(voidSize, 8);
  const std::string body = OneTrack() + first;
  const uint64_t segmentSize = body.size() + voidHead.size() + voidSize + second.size();
  const std::string start = Head() + Id(kSegment) + Size(segmentSize, 8) + body + voidHead;
  const std::string path = dir.str() + "/big.mkv";
  {
    std::ofstream out(path, std::ios::binary);
    out << start;
    out.seekp(static_cast<std::streamoff>(start.size() + voidSize));
    out << second;
  }
  const auto r = matroska_test::ParseAndScan(path);
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetFileSize(), start.size() + voidSize + second.size());
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{0, 5001000000}));
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, 3u);
}

// Inputs the fuzzer found; each once crashed, leaked or hung. They must parse and
// scan to a defined end under the sanitizers.
TEST(MatroskaHostile, FuzzerFindingsEndCleanly) {
  const std::filesystem::path folder = std::filesystem::path(KESTRO_TEST_DATA) / "matroska" / "regressions";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    const auto r = matroska_test::ParseAndScan(entry.path().string());
    EXPECT_TRUE(r.parseResult == 0 || r.parseResult == 1);
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
