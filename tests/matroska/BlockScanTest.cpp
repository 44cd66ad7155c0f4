// The block scan on hand-made clusters: timestamps, byte totals, the capture and
// the invalid-track warning.
#include <gtest/gtest.h>

#include "EbmlWriter.h"
#include "MatroskaTestSupport.h"

using namespace ebml_writer;
using matroska_test::File;
using matroska_test::ParseAndScanBytes;

namespace {

// Track numbers 1 and 2, which the tests reach as GetTrack(0) and GetTrack(1), in the order the
// entries are written.
std::string TwoTracks() {
  return Master(kTracks, {Track(1, 1, 1, "V_TEST"), Track(2, 2, 2, "A_TEST")});
}

std::string Payload(size_t size, char fill = 'p') { return std::string(size, fill); }

TEST(MatroskaScan, BlockTimestampsFromClusterAndBlock) {
  testsupport::TempDir dir;
  // With no Info element, timestamps use a 1 ms scale: cluster timecode 1000 plus block offset 40
  // gives 1,040 ms, stored as 1,040,000,000 ns.
  const auto r = ParseAndScanBytes(dir, File(Join({TwoTracks(), Master(kCluster, {Uint(kClusterTimecode, 1000),
      SimpleBlock(1, 0, "a"), SimpleBlock(1, 40, "b"), SimpleBlock(1, 80, "c")})})));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes,
            (std::vector<int64_t>{1000000000, 1040000000, 1080000000}));
  // Each block carries one data byte, so the three blocks total 3.
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, 3u);
  // 80 is the span from the first block at 1000 ms to the last at 1080 ms.
  EXPECT_EQ(r.parser->GetTrack(0)->GetDurationFromBlocks(), 80u);
}

TEST(MatroskaScan, FixedLacingCountsEveryFrame) {
  testsupport::TempDir dir;
  // Fixed-size lacing: a frame count byte (frames - 1), then equal frames.
  const std::string laced = Element(kSimpleBlock, BlockBody(2, 0, 0x84, std::string(1, '\x02') +
                                                            Payload(100, 'x') + Payload(100, 'y') + Payload(100, 'z')));
  // Flags 0x84 set the keyframe bit and the fixed-size lacing bits, and the block goes to track 2,
  // the second entry.
  const auto r = ParseAndScanBytes(dir, File(Join({TwoTracks(), Master(kCluster, {Uint(kClusterTimecode, 0), laced})})));
  const MatroskaTrackInfo& audio = *r.parser->GetTrack(1);
  // The total and the capture count only the three 100-byte frames, not the frame count byte.
  EXPECT_EQ(audio.byteTotal, 300u);
  ASSERT_EQ(audio.GetCapturedCount(), 300u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(audio.GetCapture()), 300),
            Payload(100, 'x') + Payload(100, 'y') + Payload(100, 'z'));
  // A laced block still adds one timestamp, not one per frame.
  EXPECT_EQ(audio.blockTimecodes.size(), 1u);
}

TEST(MatroskaScan, EbmlLacingOfOneFrameTakesItsCodedSize) {
  testsupport::TempDir dir;
  // Frame count byte 0, then the one frame's size (3) as EBML lacing writes it.
  const std::string laced = Element(kSimpleBlock, BlockBody(2, 0, 0x86, std::string("\x00\x83", 2) + "abc"));
  const auto r = ParseAndScanBytes(dir, File(Join({TwoTracks(), Master(kCluster, {Uint(kClusterTimecode, 0), laced})})));
  EXPECT_FALSE(r.scanError);
  const MatroskaTrackInfo& audio = *r.parser->GetTrack(1);
  // Only the frame bytes count; the count byte and the coded size byte are left out.
  EXPECT_EQ(audio.byteTotal, 3u);
  ASSERT_EQ(audio.GetCapturedCount(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(audio.GetCapture()), 3), "abc");
}

TEST(MatroskaScan, CaptureStopsAt256KiB) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({TwoTracks(), Master(kCluster, {Uint(kClusterTimecode, 0),
      SimpleBlock(1, 0, Payload(200000, 'a')), SimpleBlock(1, 1, Payload(100000, 'b')),
      SimpleBlock(1, 2, Payload(5000, 'c')), SimpleBlock(2, 2, Payload(10, 'd'))})})));
  const MatroskaTrackInfo& video = *r.parser->GetTrack(0);
  // The capture is capped at 262,144 bytes: 200,000 'a' bytes plus the first 62,144 'b' bytes fill
  // it.
  EXPECT_EQ(video.GetCapturedCount(), 262144u);
  // Once full, a block of 5,004 data bytes adds 5,000 (its head is 4 bytes).
  EXPECT_EQ(video.byteTotal, 305000u);
  // Indexes 199,999 and 200,000 check the seam between the first two blocks, and 262,143 is the
  // last captured byte.
  EXPECT_EQ(video.capture[199999], 'a');
  EXPECT_EQ(video.capture[200000], 'b');
  EXPECT_EQ(video.capture[262143], 'b');
  // Track 2 keeps a capture of its own, so the full video capture does not stop its 10 bytes.
  EXPECT_EQ(r.parser->GetTrack(1)->GetCapturedCount(), 10u);
}

TEST(MatroskaScan, InvalidTrackNumberWarnsAndSetsTheError) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({TwoTracks(),
      Master(kCluster, {Uint(kClusterTimecode, 1234), SimpleBlock(9, 0, "x"), SimpleBlock(1, 0, "y"),
                        SimpleBlock(9, 6, "z")}),
      Master(kCluster, {Uint(kClusterTimecode, 2000), SimpleBlock(1, 0, "w")})})));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_TRUE(r.scanError);
  // Each warning shows the cluster timecode plus the block offset in ms: 1234 + 0 and 1234 + 6
  // give 1234.00 and 1240.00.
  EXPECT_EQ(r.output, "\nWARNING: Invalid track number: 9 @ 1234.00 ms.\n"
                      "WARNING: Invalid track number: 9 @ 1240.00 ms.\n");
  // The rest of the cluster is still scanned, the next one is not.
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{1234000000}));
}

TEST(MatroskaScan, BlockGroupsAndTwoByteTrackNumbers) {
  testsupport::TempDir dir;
  // A Block inside a BlockGroup is scanned like a SimpleBlock, and the duration and reference
  // elements beside it leave its 5 ms timestamp unchanged.
  const std::string group = Master(kBlockGroup, {Uint(kBlockDuration, 40), Sint(kReferenceBlock, -40),
                                                 Element(kBlock, BlockBody(1, 5, 0, "grp"))});
  // Track number 200 does not fit a one-byte EBML number, so its blocks code the track in two
  // bytes; it is still the second entry, GetTrack(1).
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kTracks, {Track(1, 1, 1, "V"), Track(200, 2, 2, "A")}),
      Master(kCluster, {Uint(kClusterTimecode, 0), group, SimpleBlock(200, 7, "two-byte")})})));
  ASSERT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{5000000}));
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, 3u);
  const MatroskaTrackInfo& wide = *r.parser->GetTrack(1);
  EXPECT_EQ(wide.blockTimecodes, (std::vector<int64_t>{7000000}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wide.GetCapture()), wide.GetCapturedCount()), "two-byte");
}

TEST(MatroskaScan, OneStepPerLevelOneElement) {
  testsupport::TempDir dir;
  // Info sets a 1,000,000 ns timecode scale, so the second cluster's timecode of 40 becomes
  // 40,000,000 ns.
  const std::string file = File(Join({Master(kSeekHead, {}), Master(kInfo, {Uint(kTimecodeScale, 1000000)}),
      TwoTracks(), Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "a")}),
      Master(kCluster, {Uint(kClusterTimecode, 40), SimpleBlock(1, 0, "b")}), Master(kCues, {}), Master(kTags, {})}));
  const std::string path = dir.Write("steps.mkv", file);
  MatroskaInfoParser parser(path);
  ASSERT_EQ(parser.ParseFile(), 0);
  MatroskaClusterScan scan;
  // Setup comes after ParseFile, which reads the tracks the scan needs; a return of 0 means the
  // scan can run.
  ASSERT_EQ(scan.Setup(&parser), 0);
  std::vector<float> progress;
  while (scan.ScanNextElement()) progress.push_back(scan.GetProgress());
  // SeekHead, Info, Tracks, two Clusters, Cues report a further element; Tags ends.
  EXPECT_EQ(progress.size(), 6u);
  // Progress never goes backwards from one step to the next.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_FALSE(scan.HasError());
  EXPECT_EQ(parser.GetTrack(0)->blockTimecodes, (std::vector<int64_t>{0, 40000000}));
}

TEST(MatroskaScan, NoTracksMeansNoScan) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("empty.mkv", File(Master(kCluster, {SimpleBlock(1, 0, "a")})));
  MatroskaInfoParser parser(path);
  ASSERT_EQ(parser.ParseFile(), 0);
  MatroskaClusterScan scan;
  // Without a Tracks element, Setup returns -1 but sets no scan error.
  EXPECT_EQ(scan.Setup(&parser), -1);
  EXPECT_FALSE(scan.HasError());
  EXPECT_FALSE(scan.ScanNextElement());
  // A scan that never started reports itself complete at 100.
  EXPECT_EQ(scan.GetProgress(), 100.0f);
}

TEST(MatroskaScan, UnknownSizeSegmentAndClusters) {
  testsupport::TempDir dir;
  // The Segment and both Clusters carry the unknown size, so no end is stated; the blocks of both
  // Clusters must still be found, the second Cluster's at 100 ms.
  const std::string file = Head() + UnknownMaster(kSegment, {TwoTracks(),
      UnknownMaster(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "a"), SimpleBlock(2, 3, "bb")}),
      UnknownMaster(kCluster, {Uint(kClusterTimecode, 100), SimpleBlock(1, 0, "c")}),
      Master(kCues, {})});
  const auto r = ParseAndScanBytes(dir, file);
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, (std::vector<int64_t>{0, 100000000}));
  // Track 2's one block holds "bb", so its total is 2.
  EXPECT_EQ(r.parser->GetTrack(1)->byteTotal, 2u);
}

}  // namespace
