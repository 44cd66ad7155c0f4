// Inputs whose reading cost once grew faster than their size: the same Chapters or
// Attachments named by many Seek entries, many tracks and chapters, and long runs of
// zeros. Each must keep the outcome of the rules (first wins, file order, records
// added per visit) while every place is read once.
#include <gtest/gtest.h>

#include <filesystem>

#include "CostFiles.h"
#include "EbmlWriter.h"
#include "MatroskaTestSupport.h"

using namespace ebml_writer;
using matroska_test::ParseAndScan;
using matroska_test::ParseAndScanBytes;

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(MatroskaCost, ChaptersNamedByManySeeksKeepEveryChapterOnce) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, cost_files::RepeatedChapterSeeks(300, 50));
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaChapterList& list = r.parser->GetChapters();
  ASSERT_EQ(list.size(), 50u);
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list.entries[i]->uid, i + 1);
    EXPECT_EQ(list.entries[i]->start, (i + 1) * 1000);
  }
}

TEST(MatroskaCost, DamagedChaptersNamedByManySeeksShowOneBox) {
  testsupport::TempDir dir;
  // The second atom's UID claims more bytes than the atom holds.
  const std::string broken = Id(kChapterAtom) + Size(3) + Id(kChapterUID) + Size(8) + "x";
  const std::string chapters =
      Element(kChapters, Element(kEditionEntry, Master(kChapterAtom, {Uint(kChapterUID, 4)}) + broken));
  const auto r = ParseAndScanBytes(dir, cost_files::RepeatedSeeks(kChapters, 3, chapters));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_EQ(Count(r.output, "Function: MatroskaInfoParser::Parse_ChapterAtom"), 1u);
  ASSERT_EQ(r.parser->GetChapters().size(), 1u);
  EXPECT_EQ(r.parser->GetChapters().entries[0]->uid, 4u);
}

std::string Attached(uint64_t size) {
  return Master(kAttachedFile, {Text(kFileName, "f"), Binary(kFileData, std::string(size, 'd'))});
}

TEST(MatroskaCost, AttachmentsNamedByManySeeksAddTheirRecordsPerSeek) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(
      dir, cost_files::RepeatedSeeks(kAttachments, 3, Master(kAttachments, {Attached(10), Attached(20)})));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_TRUE(r.parser->attachmentsThroughSeekHead);
  std::vector<uint32_t> sizes;
  for (const auto& a : r.parser->attachments) sizes.push_back(a->GetDataSize());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{10, 20, 10, 20, 10, 20}));
}

TEST(MatroskaCost, DamagedAttachmentsNamedByManySeeksShowOneBox) {
  testsupport::TempDir dir;
  // The second file's data claims more bytes than the file holds.
  const std::string broken = Id(kAttachedFile) + Size(3) + Id(kFileData) + Size(8) + "x";
  const auto r = ParseAndScanBytes(
      dir, cost_files::RepeatedSeeks(kAttachments, 3, Element(kAttachments, Attached(10) + broken)));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_EQ(Count(r.output, "Function: MatroskaInfoParser::Parse_Attachments"), 1u);
  // What the one reading added, once per Seek entry.
  ASSERT_EQ(r.parser->attachments.size(), 3u);
  for (const auto& a : r.parser->attachments) EXPECT_EQ(a->GetDataSize(), 10u);
}

TEST(MatroskaCost, ManyTracksEachGetTheirBlocks) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, cost_files::ManyTracks(3000, 6000));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  ASSERT_EQ(r.parser->GetTrackCount(), 3000);
  for (int i = 0; i < r.parser->GetTrackCount(); ++i) {
    const MatroskaTrackInfo& track = *r.parser->GetTrack(static_cast<size_t>(i));
    EXPECT_EQ(track.GetTrackNumber(), i + 1);
    EXPECT_EQ(track.blockTimecodes.size(), 2u) << i;
    EXPECT_EQ(r.parser->FindTrackByUID(static_cast<uint64_t>(i) + 1), &track);
  }
}

TEST(MatroskaCost, TheFirstTrackOfANumberGetsItsBlocks) {
  testsupport::TempDir dir;
  // Numbers are kept in 16 bits: 65,541 is stored as 5, like the second track's.
  const auto r = ParseAndScanBytes(dir, cost_files::SegmentFile(
      Master(kTracks, {Track(7, 1, 1, "V_A"), Master(kTrackEntry, {Uint(kTrackNumber, 65541), Uint(kTrackUID, 2)}),
                       Track(5, 3, 2, "A_B")}) +
      Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(5, 0, "a"), SimpleBlock(5, 1, "b")})));
  ASSERT_EQ(r.parseResult, 0);
  ASSERT_EQ(r.parser->GetTrackCount(), 3);
  EXPECT_EQ(r.parser->FindTrackByNumber(5), r.parser->GetTrack(1));
  EXPECT_EQ(r.parser->GetTrack(1)->blockTimecodes.size(), 2u);
  EXPECT_TRUE(r.parser->GetTrack(2)->blockTimecodes.empty());
}

TEST(MatroskaCost, ManyChaptersInFileOrder) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, cost_files::ManyChapters(5000));
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaChapterList& list = r.parser->GetChapters();
  ASSERT_EQ(list.size(), 5000u);
  for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list.entries[i]->uid, i + 1);
}

// Zeros between two Clusters: the second Cluster's block is found right after them,
// whether the run is scanned in the read buffer or passed by the file layer.
class MatroskaZeroRun : public testing::TestWithParam<size_t> {};

TEST_P(MatroskaZeroRun, TheNextClusterIsFoundAfterIt) {
  testsupport::TempDir dir;
  const std::string tracks = Master(kTracks, {Track(1, 1, 1, "V_TEST")});
  const std::string second = Master(kCluster, {Uint(kClusterTimecode, 1000), SimpleBlock(1, 0, "b")});
  const std::string body = tracks + Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "a")}) +
                           std::string(GetParam(), '\0') + second + std::string(GetParam(), '\0');
  const auto r = ParseAndScanBytes(dir, cost_files::SegmentFile(body));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{0, 1000000000}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, MatroskaZeroRun,
                         testing::Values(1, 100, 4097, (size_t{1} << 20) - 1, size_t{1} << 20,
                                         (size_t{1} << 20) + 4097, (size_t{3} << 20) + 5));

TEST(MatroskaCost, SparseZerosToTheEndEndTheScanQuietly) {
  testsupport::TempDir dir;
  const uint64_t size = uint64_t{1} << 30;
  const std::string path = dir.Write("sparse.mkv", cost_files::HeadBeforeZeros(size));
  std::filesystem::resize_file(path, size);
  const auto r = ParseAndScan(path);
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes.size(), 1u);
  // Tracks and the Cluster; the step after the Cluster meets only zeros.
  EXPECT_EQ(r.steps, 1);
}

}  // namespace
