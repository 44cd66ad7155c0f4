// Tag locators and the tag list on byte-built files: which tags are found, in which
// order, where, and how they narrow the audio range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MpegAudioBytes.h"
#include "TestSupport.h"
#include "audio/MPEGAudioStream.h"
#include "audio/Tags.h"

namespace {

using mpegtest::Append;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Audio(size_t size) { return std::vector<uint8_t>(size, 0x55); }

// Bytes 0 to 2 hold "TAG" and the rest are spaces; with trackNumber, a zero at 125 followed by a
// nonzero byte at 126 is what makes the tag come back as version 1.1.
std::vector<uint8_t> Id3v1(bool trackNumber) {
  std::vector<uint8_t> tag(128, ' ');
  tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
  if (trackNumber) tag[125] = 0, tag[126] = 7;
  return tag;
}

// A 10-byte ID3v2 header or footer with a syncsafe size.
std::vector<uint8_t> Id3v2Head(const char* id, uint8_t major, uint8_t flags, uint32_t size) {
  // Syncsafe means each of the four size bytes carries 7 bits, highest first; 4086 becomes 0, 0,
  // 31, 118 because 31*128 + 118 = 4086.
  return {static_cast<uint8_t>(id[0]), static_cast<uint8_t>(id[1]), static_cast<uint8_t>(id[2]), major, 0, flags,
          static_cast<uint8_t>(size >> 21 & 0x7F), static_cast<uint8_t>(size >> 14 & 0x7F),
          static_cast<uint8_t>(size >> 7 & 0x7F), static_cast<uint8_t>(size & 0x7F)};
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An APE footer (or header) block of 32 bytes.
std::vector<uint8_t> ApeBlock(uint32_t version, uint32_t size, uint32_t flags) {
  // The preamble, then version, size, a zero item count and flags, padded with zeros to 32 bytes.
  std::vector<uint8_t> block = Bytes("APETAGEX");
  PutLe32(block, version);
  PutLe32(block, size);
  PutLe32(block, 0);
  PutLe32(block, flags);
  block.resize(32, 0);
  return block;
}

// Copies of each tag's fields, kept so that they outlive the list.
struct Found {
  std::string name;
  float version;
  uint32_t offset, size;
};

class TagListTest : public ::testing::Test {
 protected:
  // Builds the list over the bytes; begin and end as the searches leave them.
  std::vector<Found> List(const std::vector<uint8_t>& bytes, uint32_t& begin, uint32_t& end) {
    // Writes the bytes to a temporary file; the stream reports the file's length through size,
    // which becomes the first value of end.
    const std::string path = dir_.Write("file.mp3", mpegtest::AsString(bytes));
    uint32_t size = 0;
    CMPEGAudioStream stream(path, size);
    begin = 0;
    end = size;
    // Standard output is captured so that tests can look for the corruption message the search
    // prints.
    testing::internal::CaptureStdout();
    CTagList list(stream, begin, end);
    printed_ = testing::internal::GetCapturedStdout();
    std::vector<Found> found;
    uint32_t index = 0;
    while (const CTag* tag = list.GetNextTag(index)) found.push_back({tag->name, tag->version, tag->offset, tag->size});
    EXPECT_EQ(list.GetNextTag(index), nullptr);
    EXPECT_EQ(index, found.size() + 2);  // the index moves on past the end too
    return found;
  }
  testsupport::TempDir dir_;
  std::string printed_;
};

}  // namespace

TEST(TagVersion, SumsInSinglePrecision) {
  // Major, minor/10 and the third part/100 are added as floats, so (2, 3, 1) gives 2 + 0.3 + 0.01
  // = 2.31f.
  EXPECT_FLOAT_EQ(TagVersion(2, 4, 0), 2.4f);
  EXPECT_FLOAT_EQ(TagVersion(2, 3, 1), 2.31f);
  EXPECT_FLOAT_EQ(TagVersion(1, 1, 0), 1.1f);
}

TEST_F(TagListTest, Id3v2AtStartAndId3v1AtEnd) {
  // The syncsafe size 4086 plus the 10 header bytes fills exactly the first 4096 bytes, so the
  // ID3v1 tag lands at 4096 + 1000 = 5096.
  std::vector<uint8_t> bytes = Id3v2Head("ID3", 3, 0, 4086);
  bytes.resize(4096, 0);
  Append(bytes, Audio(1000));
  Append(bytes, Id3v1(true));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "ID3");
  EXPECT_FLOAT_EQ(found[0].version, 1.1f);  // a track number makes it 1.1
  EXPECT_EQ(found[0].offset, 5096u);
  EXPECT_EQ(found[0].size, 128u);
  EXPECT_EQ(found[1].name, "ID3");
  EXPECT_FLOAT_EQ(found[1].version, 2.3f);
  EXPECT_EQ(found[1].offset, 0u);
  EXPECT_EQ(found[1].size, 4096u);
  // Audio is narrowed to the range from 4096 to 5096, the bytes between the two tags.
  EXPECT_EQ(begin, 4096u);
  EXPECT_EQ(end, 5096u);
}

TEST_F(TagListTest, Id3v24FooterIsFoundAtTheEnd) {
  std::vector<uint8_t> bytes = Audio(2000);
  // Flag 0x10 announces a footer, so the tag is the 10-byte header, 500 bytes and the 10-byte
  // "3DI" footer: 520 bytes starting at 2000.
  Append(bytes, Id3v2Head("ID3", 4, 0x10, 500));
  Append(bytes, Audio(500));
  Append(bytes, Id3v2Head("3DI", 4, 0x10, 500));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 520u);  // syncsafe value + header + footer
  EXPECT_EQ(found[0].offset, 2000u);
  EXPECT_FLOAT_EQ(found[0].version, 2.4f);
  EXPECT_EQ(end, 2000u);
}

TEST_F(TagListTest, Lyrics3Version1RunsFromItsBeginMarker) {
  // A version 1 Lyrics3 tag has no size field and runs from LYRICSBEGIN through LYRICSEND, 11 +
  // 289 + 9 = 309 bytes.
  std::vector<uint8_t> bytes = Audio(3000);
  Append(bytes, Bytes("LYRICSBEGIN"));
  Append(bytes, Audio(300 - 11));
  Append(bytes, Bytes("LYRICSEND"));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Lyrics3");
  EXPECT_FLOAT_EQ(found[0].version, 1.0f);
  EXPECT_EQ(found[0].offset, 3000u);
  EXPECT_EQ(found[0].size, 309u);
}

TEST_F(TagListTest, Lyrics3EndWithoutBeginIsReportedAndLeftOut) {
  // With only the end marker present no tag is listed, and the message names the file, then a
  // newline, then the corruption text.
  std::vector<uint8_t> bytes = Audio(8000);
  Append(bytes, Bytes("LYRICSEND"));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  EXPECT_TRUE(found.empty());
  EXPECT_NE(printed_.find("MPAFile Error"), std::string::npos);
  EXPECT_NE(printed_.find("file.mp3'\nCorrupt Lyrics3 Tag"), std::string::npos) << printed_;
}

TEST_F(TagListTest, AudioLyrics2ApeId3v1AreAllFound) {
  // Layout: 2000 audio bytes; a Lyrics3 v2 tag of 31 lyric bytes plus 15 bytes of size and marker,
  // 46 bytes at 2000; an APE tag of 40 item bytes plus the footer, 72 bytes at 2046; then an ID3v1
  // tag.
  std::vector<uint8_t> bytes = Audio(2000);
  std::vector<uint8_t> lyrics = Bytes("LYRICSBEGIN");
  Append(lyrics, Audio(20));
  Append(bytes, lyrics);
  Append(bytes, Bytes("000031LYRICS200"));  // 31 bytes of lyrics, then the size and marker
  std::vector<uint8_t> ape = Audio(40);
  Append(ape, ApeBlock(2000, 72, 0));
  Append(bytes, ape);
  Append(bytes, Id3v1(false));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  // The three tags come back last one first, and end stops at the Lyrics3 tag, the earliest of
  // them.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "ID3");
  EXPECT_EQ(found[1].name, "APE");
  EXPECT_EQ(found[1].offset, 2046u);
  EXPECT_EQ(found[1].size, 72u);
  EXPECT_FLOAT_EQ(found[1].version, 2.0f);
  EXPECT_EQ(found[2].name, "Lyrics3");
  EXPECT_FLOAT_EQ(found[2].version, 2.0f);
  EXPECT_EQ(found[2].offset, 2000u);
  EXPECT_EQ(found[2].size, 46u);
  EXPECT_EQ(end, 2000u);
}

TEST_F(TagListTest, ApeVersion1NeverHasAHeader) {
  std::vector<uint8_t> bytes = Audio(1000);
  Append(bytes, Audio(50));
  // The footer's size 82 is the 50 filler bytes plus the 32-byte footer, so the tag starts at 1050
  // - 50 = 1000; with version 1000 the top flag bit adds no header size.
  Append(bytes, ApeBlock(1000, 82, 0x80000000u));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 82u);
  EXPECT_EQ(found[0].offset, 1000u);
}

TEST_F(TagListTest, ApeVersion2HeaderAddsItsSize) {
  std::vector<uint8_t> bytes = Audio(1000);
  // For version 2000 with the top flag bit set, the 32-byte header in front is counted: 82 + 32 =
  // 114 bytes, starting at the header.
  Append(bytes, ApeBlock(2000, 82, 0x80000000u));
  Append(bytes, Audio(50));
  Append(bytes, ApeBlock(2000, 82, 0x80000000u));
  uint32_t begin = 0, end = 0;
  const auto found = List(bytes, begin, end);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].size, 114u);
  EXPECT_EQ(found[0].offset, 1000u);
}

// Stored sizes that would put a tag outside the file are not believed.
TEST_F(TagListTest, SizesPastTheAudioRangeAreNotBelieved) {
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  };
  std::vector<uint8_t> lyrics = Bytes("999999LYRICS200");
  // Each tail claims more bytes than lie before it, or, for the APE case, a size of 8 that is
  // below its own 32-byte footer; no tag is listed and end stays at the file's size.
  const Case cases[] = {
      {"id3v2 footer", Id3v2Head("3DI", 4, 0x10, 100000)},
      {"ape too large", ApeBlock(2000, 100000, 0)},
      {"ape below its footer", ApeBlock(2000, 8, 0)},
      {"lyrics3 v2 too large", lyrics},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Audio(500);
    Append(bytes, c.tail);
    uint32_t begin = 0, end = 0;
    EXPECT_TRUE(List(bytes, begin, end).empty()) << c.what;
    EXPECT_EQ(end, bytes.size()) << c.what;
  }
  // An ID3v2 header at the start whose size runs past the end.
  std::vector<uint8_t> bytes = Id3v2Head("ID3", 3, 0, 50000);
  Append(bytes, Audio(500));
  uint32_t begin = 0, end = 0;
  EXPECT_TRUE(List(bytes, begin, end).empty());
  EXPECT_EQ(begin, 0u);
}

TEST_F(TagListTest, FilesShorterThanAMarkerFindNothing) {
  // The sizes 0, 3, 9 and 31 are at or below the lengths of the markers in these tests (3 for
  // "TAG", 9 for "LYRICSEND", 32 for an APE block).
  for (size_t size : {0, 3, 9, 31}) {
    uint32_t begin = 0, end = 0;
    EXPECT_TRUE(List(Audio(size), begin, end).empty()) << size;
  }
}
