// Runs of zeros between and after Ogg pages (a preallocated or sparse file): the page
// search passes them, and the pages after them read as if the zeros were not there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "OggWriter.h"
#include "TestSupport.h"
#include "KestroConfig.h"
#include "ogg/OggParser.h"
#include "platform/FileHandle.h"

namespace {

using oggtest::DataPacket;
using oggtest::OggWriter;
using oggtest::OgmHeader;

struct Outcome {
  int pages = 0;  // steps that took a page
  int tracks = 0;
  int64_t duration = 0;
  int64_t dataBytes = 0;
  std::string userData;
  bool ended = false;  // the last step said no page follows
};

Outcome ParseAll(const std::string& path) {
  OggParser parser(path);
  Outcome outcome;
  for (int i = 0; i < 1000000 && !outcome.ended; ++i) {
    outcome.ended = parser.ParseStep() < 0;
    if (!outcome.ended) ++outcome.pages;
  }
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

// A sparse region after the first pages, with a stray byte (or a few) every so often,
// as a partly written or preallocated file leaves it, then the rest of the pages. The
// same pages are taken as from the same bytes stored whole (the zero-filled twin), and
// the sparse file costs no more than its twin, whatever the spacing: it reads no more
// bytes, and its holes are looked up at most a few times per shortest hole passed of
// the region, however dense the islands. Where the holes are long enough to pass, none
// is read, also where the strays begin a page that a hole would end: the bytes read
// stay within about twice the bytes the file holds. The file without the region is
// read once, byte for byte.
struct Strays {
  const char* name;
  int64_t spacing;
  int64_t shift;  // from each multiple of the spacing
  std::string bytes;
  bool pagesInRegion = false;  // the strays with the zeros after them are pages
};

void PrintTo(const Strays& s, std::ostream* os) { *os << s.name; }

// The header of a page of stream 2 that is not its first, whose body is `body` zeros:
// where a hole follows it the page is whole, its checksum right.
std::string HeaderOfZeroBodyPage(size_t body) {
  OggWriter w;
  w.Packet(2, "x");
  const size_t at = w.Bytes().size();
  w.Packet(2, std::string(body, '\0'));
  const std::string page = w.Bytes().substr(at);
  return page.size() > body ? page.substr(0, page.size() - body) : std::string();
}

// One block of data (4 KiB): a whole page of stream 2 at its start, the header of a
// page whose body (64,000 bytes) is longer than a hole of 52 KiB at its end.
std::string PageThenHeaderOfALongerOne() {
  const std::string page = HeaderOfZeroBodyPage(200) + std::string(200, '\0');
  const std::string longer = HeaderOfZeroBodyPage(64000);
  return page + std::string(4096 - page.size() - longer.size(), '\0') + longer;
}

class OggStrayBytes : public testing::TestWithParam<Strays> {};

TEST_P(OggStrayBytes, PassHolesUnreadAndTakeThePagesOfTheZeroFilledTwin) {
  const Strays& param = GetParam();
  ASSERT_FALSE(param.bytes.empty());
  if (param.shift < 0) {
    ASSERT_EQ(param.bytes.size(), static_cast<size_t>(-param.shift)) << "to end where a hole begins";
  }
  testsupport::TempDir dir;
  const auto [before, after] = Pages(80, 40);
  const uint64_t readAtStart = FileHandle::BytesRead();
  const Outcome plain = ParseAll(dir.Write("plain.ogg", before + after));
  EXPECT_EQ(FileHandle::BytesRead() - readAtStart, before.size() + after.size());
  ASSERT_EQ(plain.tracks, 1);

  constexpr int64_t kRegionEnd = int64_t{24} << 20;
  const std::string path = dir.Write("strays.ogg", before);
  std::filesystem::resize_file(path, kRegionEnd);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    for (int64_t at = param.spacing + param.shift; at + 8 < kRegionEnd; at += param.spacing) {
      if (at < static_cast<int64_t>(before.size())) continue;
      file.seekp(at);
      file.write(param.bytes.data(), static_cast<std::streamsize>(param.bytes.size()));
    }
    file.seekp(kRegionEnd);
    file.write(after.data(), static_cast<std::streamsize>(after.size()));
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const uint64_t held = static_cast<uint64_t>(st.st_blocks) * 512;
  const uint64_t readBefore = FileHandle::BytesRead();
  const uint64_t lookupsBefore = FileHandle::HoleLookups();
  const Outcome strays = ParseAll(path);
  const uint64_t read = FileHandle::BytesRead() - readBefore;
  const uint64_t lookups = FileHandle::HoleLookups() - lookupsBefore;
  const std::string twinPath = dir.Write("twin.ogg", testsupport::ReadFile(path));
  const uint64_t twinReadBefore = FileHandle::BytesRead();
  const Outcome twin = ParseAll(twinPath);
  const uint64_t twinRead = FileHandle::BytesRead() - twinReadBefore;
  EXPECT_TRUE(strays.ended);
  EXPECT_EQ(strays.pages, twin.pages);
  EXPECT_EQ(strays.tracks, twin.tracks);
  EXPECT_EQ(strays.duration, twin.duration);
  EXPECT_EQ(strays.dataBytes, twin.dataBytes);
  // Pages of a stream that never began add steps and nothing else.
  if (param.pagesInRegion) {
    EXPECT_GT(twin.pages, plain.pages);
  } else {
    EXPECT_EQ(twin.pages, plain.pages);
  }
  EXPECT_EQ(twin.tracks, plain.tracks);
  EXPECT_EQ(twin.duration, plain.duration);
  EXPECT_EQ(twin.dataBytes, plain.dataBytes);
  EXPECT_LE(read, twinRead);
  // Each look-up is a system call, as a read of some KiB is: a few per hole passed
  // (where it ends, where the data after it ends), and holes shorter than those passed
  // are read with the data around them, not looked up one by one.
  EXPECT_LE(lookups, 8 + 3 * kRegionEnd / kestro_config::kOggShortestHolePassed);
  // The blocks of the user-data scan stay whole: the first 128 KiB may read a hole.
  const int64_t shortestHole = param.spacing - static_cast<int64_t>(param.bytes.size()) - 2 * st.st_blksize;
  if (shortestHole >= kestro_config::kOggShortestHolePassed) {
    EXPECT_LE(read, 2 * held + (128 << 10)) << held;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spacings, OggStrayBytes,
    testing::Values(Strays{"Every4KiB", 4 << 10, 0, "x"}, Strays{"Every64KiB", 64 << 10, 100, "x"},
                    Strays{"Every512KiB", 512 << 10, 0, "\x01"}, Strays{"Every1020KiB", 1020 << 10, 7, "x"},
                    Strays{"Every1MiBAnd1", (1 << 20) + 1, 0, "x"},
                    // A capture pattern begun at the end of the data, broken by the hole.
                    Strays{"OggAtTheEndOfTheData", 512 << 10, -3, "Ogg"},
                    Strays{"ManyBytes", 256 << 10, 5, std::string(5000, 'z')},
                    // Candidate pages that the hole's zeros complete: judged with zeros
                    // that are not read, the rest of the hole passed.
                    Strays{"OggSWhereAHoleBegins", 64 << 10, -4, "OggS"},
                    Strays{"OggSWhereAHoleBeginsEvery256KiB", 256 << 10, -4, "OggS"},
                    Strays{"HalfAHeaderWhereAHoleBegins", 64 << 10, -14, HeaderOfZeroBodyPage(200).substr(0, 14)},
                    Strays{"SegmentTableInTheHole", 128 << 10, -27, HeaderOfZeroBodyPage(200).substr(0, 27)},
                    Strays{"BodyInTheHole", 64 << 10, -28, HeaderOfZeroBodyPage(200), true},
                    // The body goes on past the hole into the next stray's data, whose
                    // first bytes, where the hole ends, are a page: given from memory,
                    // the zeros stop where the hole does, or that page is lost.
                    Strays{"BodyLongerThanTheHole", 56 << 10, 0, PageThenHeaderOfALongerOne(), true},
                    // Islands closer than the shortest hole passed: a stray byte, a
                    // capture pattern, a header of 255 segments with its table, whose
                    // body takes in the next islands.
                    Strays{"Every8KiB", 8 << 10, 0, "x"}, Strays{"OggSEvery8KiB", 8 << 10, -4, "OggS"},
                    Strays{"Every16KiB", 16 << 10, 3, "x"},
                    Strays{"HeaderAndTableEvery16KiB", 16 << 10, -282, HeaderOfZeroBodyPage(255 * 255 - 1)}),
    [](const testing::TestParamInfo<Strays>& info) { return std::string(info.param.name); });

// The program itself on a sparse Ogg file, a Vorbis stream whose last page comes after
// islands of all three kinds (a stray byte every 8 KiB, a header of 255 segments with
// its table every 16 KiB, a capture pattern where a hole begins every 64 KiB), and on
// the same bytes stored whole: the reports are the same byte for byte, but for the
// folder in the path, and hold the whole stream.
TEST(OggSparseReports, AreThoseOfTheZeroFilledTwin) {
  testsupport::TempDir dir;
  const std::string vorbis = testsupport::ReadFile(testsupport::FixturePath("ogg-vorbis.ogg"));
  const size_t last = vorbis.rfind("OggS");
  ASSERT_TRUE(last != std::string::npos && last > 0);
  const std::string sparse = dir.Write("sparse/a.ogg", vorbis.substr(0, last));
  constexpr int64_t kMiB = int64_t{1} << 20;
  {
    std::fstream file(sparse, std::ios::in | std::ios::out | std::ios::binary);
    auto put = [&file](int64_t at, const std::string& bytes) {
      file.seekp(at);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    for (int64_t at = 64 << 10; at < 2 * kMiB; at += 8 << 10) put(at, "x");
    const std::string header = HeaderOfZeroBodyPage(255 * 255 - 1);
    for (int64_t at = 2 * kMiB; at < 4 * kMiB; at += 16 << 10) put(at - static_cast<int64_t>(header.size()), header);
    for (int64_t at = 4 * kMiB; at < 6 * kMiB; at += 64 << 10) put(at - 4, "OggS");
    // Where the last hole ends.
    put(6 * kMiB, vorbis.substr(last));
  }
  const std::string filled = dir.Write("filled/a.ogg", testsupport::ReadFile(sparse));
  struct stat st {};
  ASSERT_EQ(stat(sparse.c_str(), &st), 0);
  if (static_cast<int64_t>(st.st_blocks) * 512 >= 3 * kMiB) GTEST_SKIP() << "this file system keeps no holes";
  auto report = [](const std::string& path) {
    testsupport::RunRequest request;
    request.args = {"-w", path};
    return testsupport::RunKestro(request).out;
  };
  std::string got = report(sparse);
  const std::string expected = report(filled);
  const std::string folder = (dir.path() / "sparse").string();
  ASSERT_NE(got.find(folder), std::string::npos) << got;
  got.replace(got.find(folder), folder.size(), (dir.path() / "filled").string());
  EXPECT_EQ(got, expected);
  EXPECT_NE(expected.find(" Duration: 00:00:01 (1.01297)"), std::string::npos) << expected;
  EXPECT_NE(expected.find(" Track #1: audio"), std::string::npos) << expected;
}

}  // namespace
