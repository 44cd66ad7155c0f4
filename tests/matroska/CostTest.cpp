// Inputs whose reading cost once grew faster than their size: the same Chapters or
// Attachments named by many Seek entries, many tracks and chapters, and long runs of
// zeros. Each must keep the outcome of the rules (first wins, file order, records
// added per visit) while every place is read once.
#include <gtest/gtest.h>

#include <ebml/EbmlStream.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxSegment.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "CostFiles.h"
#include "EbmlWriter.h"
#include "MatroskaTestSupport.h"
#include "matroska/MatroskaElementWalk.h"
#include "matroska/MatroskaUilsFileReader.h"

using namespace ebml_writer;
using matroska_test::ParseAndScan;
using matroska_test::ParseAndScanBytes;

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Attached(uint64_t size) {
  return Master(kAttachedFile, {Text(kFileName, "f"), Binary(kFileData, std::string(size, 'd'))});
}

// Reads asked of the Matroska readers (probe, header parse, block scan) for one file.
uint64_t ReadsOf(const std::string& bytes) {
  testsupport::TempDir dir;
  const uint64_t before = MatroskaUilsFileReader::ReadCalls();
  const auto r = ParseAndScanBytes(dir, bytes);
  EXPECT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  return MatroskaUilsFileReader::ReadCalls() - before;
}

// Each input made at two sizes, n and 2n: the reads may double, not more. A place read
// again per Seek entry, per track or per chapter makes them four times as many.
struct Growth {
  const char* name;
  std::function<std::string(size_t)> make;
  size_t n;
};

void PrintTo(const Growth& g, std::ostream* os) { *os << g.name; }

class MatroskaReadGrowth : public testing::TestWithParam<Growth> {};

TEST_P(MatroskaReadGrowth, ReadsGrowNoFasterThanTheFile) {
  const Growth& g = GetParam();
  const uint64_t small = ReadsOf(g.make(g.n));
  const uint64_t large = ReadsOf(g.make(2 * g.n));
  EXPECT_GT(small, g.n) << "every element costs a read";
  EXPECT_LE(large, small * 9 / 4) << small << " reads for n, " << large << " for 2n";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MatroskaReadGrowth,
    testing::Values(
        Growth{"ChaptersNamedByNSeeks", [](size_t n) { return cost_files::RepeatedChapterSeeks(n, n); }, 200},
        Growth{"AttachmentsNamedByNSeeks",
               [](size_t n) {
                 std::string files;
                 for (size_t i = 0; i < n; ++i) files += Attached(1);
                 return cost_files::RepeatedSeeks(kAttachments, n, Element(kAttachments, files));
               },
               200},
        Growth{"TracksAndTheirBlocks", [](size_t n) { return cost_files::ManyTracks(n, 2 * n); }, 1000},
        Growth{"Chapters", [](size_t n) { return cost_files::ManyChapters(n); }, 2000}),
    [](const testing::TestParamInfo<Growth>& info) { return std::string(info.param.name); });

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

// A sparse region with one stray byte every 512 KiB after the last Cluster, as a
// preallocated download leaves it: no byte there starts an element, so the scan ends
// quietly after the Cluster, as it does where the region holds only zeros; and the
// zeros after each stray byte are passed whole, not read a byte at a time.
struct Strays {
  const char* name;
  unsigned char stray;
  bool unknownCluster;  // the region is inside a Cluster of unknown size
};

void PrintTo(const Strays& s, std::ostream* os) { *os << s.name; }

class MatroskaStrayBytes : public testing::TestWithParam<Strays> {};

TEST_P(MatroskaStrayBytes, EndTheScanAsZerosDoWithoutReadingThemByteByByte) {
  const Strays& param = GetParam();
  testsupport::TempDir dir;
  const uint64_t size = uint64_t{16} << 20;
  const uint64_t spacing = uint64_t{512} << 10;
  std::string head = cost_files::HeadBeforeZeros(size);
  if (param.unknownCluster) {
    const std::string tracks = Master(kTracks, {Track(1, 1, 1, "V_TEST")});
    const std::string cluster = Id(kCluster) + UnknownSize() + Uint(kClusterTimecode, 0) + SimpleBlock(1, 0, "abcd");
    head = head.substr(0, head.size() - cost_files::OneTrackOneCluster().size()) + tracks + cluster;
  }
  const std::string path = dir.Write("strays.mkv", head);
  std::filesystem::resize_file(path, size);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (uint64_t at = spacing; at < size; at += spacing) {
      file.seekp(static_cast<std::streamoff>(at));
      file.put(static_cast<char>(param.stray));
    }
  }
  const uint64_t before = MatroskaUilsFileReader::ReadCalls();
  const auto r = ParseAndScan(path);
  const uint64_t reads = MatroskaUilsFileReader::ReadCalls() - before;
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  EXPECT_EQ(r.output, "");
  ASSERT_EQ(r.parser->GetTrackCount(), 1);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes, std::vector<int64_t>{0});
  EXPECT_EQ(r.parser->GetTrack(0)->byteTotal, 4u);
  EXPECT_EQ(r.steps, 1);
  // A few reads per stray byte; the byte-by-byte search makes one per byte of the file.
  EXPECT_LT(reads, 20 * (size / spacing) + 200);
}

INSTANTIATE_TEST_SUITE_P(Bytes, MatroskaStrayBytes,
                         testing::Values(Strays{"Byte80", 0x80, false}, Strays{"Byte1F", 0x1F, false},
                                         Strays{"Byte05", 0x05, false}, Strays{"ByteFF", 0xFF, false},
                                         Strays{"Byte80InCluster", 0x80, true},
                                         Strays{"Byte40InCluster", 0x40, true}),
                         [](const testing::TestParamInfo<Strays>& info) { return std::string(info.param.name); });

// The walk passes runs of zeros during the library's search: for any bytes it must find
// the element (or nothing) that the library's own search, a byte at a time from the
// same place, finds. Runs of 16 zeros and more are the ones passed.
struct SearchOutcome {
  bool found = false;
  uint64_t position = 0;  // of the element found, or where the walk was left
  std::string id;
  uint64_t size = 0;
  int upper = 0;
};

SearchOutcome Found(const libebml::EbmlElement& element, int upper) {
  SearchOutcome outcome;
  outcome.found = true;
  outcome.position = element.GetElementPosition();
  const libebml::EbmlId id(element);
  outcome.id = std::to_string(id.GetValue()) + "/" + std::to_string(id.GetLength());
  outcome.size = element.IsFiniteSize() ? element.GetSize() : matroska_walk::kUnknownEnd;
  outcome.upper = upper;
  return outcome;
}

// The walk as it was: the zeros at the start passed, then the library's search a byte
// at a time. The element, or none.
SearchOutcome LibrarySearch(const std::string& path, const libebml::EbmlSemanticContext& context,
                            uint64_t maxDataSize, bool allowDummy) {
  MatroskaUilsFileReader reader(path);
  libebml::EbmlStream stream(reader);
  reader.SkipZeros(0, reader.GetFileSize());
  int upper = 0;
  std::unique_ptr<libebml::EbmlElement> element(
      stream.FindNextElement(context, upper, maxDataSize, allowDummy, 1));
  return element ? Found(*element, upper) : SearchOutcome{};
}

// The walk now; without an element, where it left the file.
SearchOutcome WalkSearch(const std::string& path, const libebml::EbmlSemanticContext& context,
                         uint64_t maxDataSize, bool allowDummy) {
  MatroskaUilsFileReader reader(path);
  libebml::EbmlStream stream(reader);
  matroska_walk::Walk walk{stream, reader, reader.GetFileSize(), allowDummy, maxDataSize};
  matroska_walk::ElementPtr element = matroska_walk::FindChild(walk, context, matroska_walk::kUnknownEnd);
  if (element) return Found(*element, 0);
  SearchOutcome outcome;
  outcome.position = reader.getFilePointer();
  return outcome;
}

TEST(MatroskaElementSearch, FindsWhatTheLibrarySearchFinds) {
  const std::string z(40, '\0');
  const std::string after = Element(kVoid, "xy");
  std::vector<std::string> inputs = {
      z + "\x80" + z + after,                 // a one-byte ID with a zero size byte
      z + "\x41\x23" + z + after,            // two-byte ID
      z + "\x21\x23\x45" + z + after,       // three-byte ID
      z + "\x1A\x45\xDF\xA3" + z + after,  // four-byte ID, the EBML header's
      z + "\x05\x0F\x01" + z + after,       // no ID of four bytes or fewer
      "\x80" + z + "\x80\x00\x80" + after,
      z + "\x80" + z + "\x80",              // the file ends after a stray byte
      z + "\x80\x00\x00",                  // and after its zeros
      z + "\x40\x00\x85",                  // an ID whose second byte is zero, then a size
      z + "\x80\x81" + z,                   // an element of size 1 at the stray byte
      z + "\x80\x88" + z,                   // one that runs past the end of the file
      z + "\x1F\x43\xB6\x75\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + z,  // a Cluster of unknown size
      "\x1F\x43\xB6\x75\x00" + z + after,   // a Cluster head without a size
  };
  // Bytes with zeros in runs of every length between them, from a fixed seed.
  std::mt19937 random(27);
  for (int i = 0; i < 200; ++i) {
    std::string bytes;
    const int length = 1 + static_cast<int>(random() % 64);
    for (int j = 0; j < length; ++j) {
      if (random() % 3 == 0) {
        bytes += static_cast<char>(random() % 256);
      } else {
        bytes += std::string(random() % 40, '\0');
      }
    }
    inputs.push_back(bytes);
  }
  struct Context {
    const char* name;
    const libebml::EbmlSemanticContext& context;
    uint64_t maxDataSize;
    bool allowDummy;
  };
  const Context contexts[] = {
      {"Segment", EBML_CLASS_CONTEXT(libmatroska::KaxSegment), matroska_walk::kUnknownEnd, true},
      {"Cluster", EBML_CLASS_CONTEXT(libmatroska::KaxCluster), matroska_walk::kUnknownEnd, false},
  };
  testsupport::TempDir dir;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The search reads a few bytes ahead of each place it tries, and ends at the end
    // of the file without trying the last ones; a search begun again does try them.
    // A tail of bytes that are not zeros keeps the end out of that reach.
    const std::string path = dir.Write("search" + std::to_string(i) + ".bin", inputs[i] + std::string(16, 'p'));
    for (const Context& c : contexts) {
      const SearchOutcome library = LibrarySearch(path, c.context, c.maxDataSize, c.allowDummy);
      const SearchOutcome walk = WalkSearch(path, c.context, c.maxDataSize, c.allowDummy);
      const std::string label = std::string(c.name) + " input " + std::to_string(i);
      if (!library.found) {
        EXPECT_FALSE(walk.found) << label;
      } else if (library.upper > 0) {
        // An element of an enclosing level: the walk stops in front of it.
        EXPECT_FALSE(walk.found) << label;
        EXPECT_EQ(walk.position, library.position) << label;
      } else {
        ASSERT_TRUE(walk.found) << label;
        EXPECT_EQ(walk.position, library.position) << label;
        EXPECT_EQ(walk.id, library.id) << label;
        EXPECT_EQ(walk.size, library.size) << label;
      }
    }
  }
}

}  // namespace
