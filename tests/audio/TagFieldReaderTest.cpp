/*
 * Tests CTagFieldReader on files written by real taggers and on ID3v1 and APE tags built byte by
 * byte in temporary files. Fields and Keys walk GetField from index 0 until it answers null, so
 * they see the fields in the reader's own order. Built APE files put 600 filler bytes before the
 * items and end with a 32-byte footer whose stored size counts the items plus that footer. The
 * checks cover tag detection, tag sizes, versions, key lookup in any case, replacement of repeated
 * keys, and how malformed items are bounded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MpegAudioBytes.h"
#include "TestSupport.h"
#include "audio/ID3v1Genres.h"
#include "audio/TagFieldReader.h"

namespace {

using testsupport::FixturePath;

// Maps each key to its value, with the value read as zero-terminated text; a map keeps only one
// value per key, so order and repeated keys are checked with Keys instead.
std::map<std::string, std::string> Fields(CTagFieldReader& reader) {
  std::map<std::string, std::string> fields;
  // The init-statement loop stops at the first index where GetField answers null, so the reader's
  // fields must sit at indices 0 to FieldCount()-1 with no gaps.
  for (int i = 0; const CTagField* field = reader.GetField(i); ++i)
    fields[field->GetKey()] = reinterpret_cast<const char*>(field->GetValue());
  return fields;
}

// Keys in index order and in their stored case, both of which the map in Fields would hide.
std::vector<std::string> Keys(CTagFieldReader& reader) {
  std::vector<std::string> keys;
  for (int i = 0; const CTagField* field = reader.GetField(i); ++i) keys.push_back(field->GetKey());
  return keys;
}

// --- fixtures written by real taggers ---------------------------------------------------

// make-fixtures.sh: id3v2 -1 -a "Sänger" -A "Album" -t "Titel Ä" -y 1999 -c "Note" -T 7 -g 8
// (id3v2 stores Latin-1 bytes).
TEST(TagFieldReader, ID3v1FieldsAsId3v2StoredThem) {
  CTagFieldReader reader(FixturePath("mp3-id3v1.mp3"));
  EXPECT_TRUE(reader.HasID3v1());
  EXPECT_FALSE(reader.HasAPE());
  EXPECT_EQ(reader.APEVersion(), -1);
  // An ID3v1 tag is the fixed 128 bytes at the end of the file.
  EXPECT_EQ(reader.TagBytes(), 128);
  // ID3v1 fields come in this fixed order, the stored Latin-1 texts are expected back as UTF-8,
  // and genre number 8 is expected by its name.
  EXPECT_EQ(Keys(reader), (std::vector<std::string>{"Artist", "Album", "Title", "Comment", "Year", "Track", "Genre"}));
  const std::map<std::string, std::string> expected = {
      {"Artist", "S\xC3\xA4nger"}, {"Album", "Album"}, {"Title", "Titel \xC3\x84"}, {"Comment", "Note"},
      {"Year", "1999"},           {"Track", "7"},     {"Genre", "Jazz"}};
  EXPECT_EQ(Fields(reader), expected);
}

// make-fixtures.sh: mutagen's APEv2 with Title, Artist, Year and Mood.
TEST(TagFieldReader, APEv2FieldsAsMutagenStoredThem) {
  CTagFieldReader reader(FixturePath("mp3-ape.mp3"));
  EXPECT_TRUE(reader.HasAPE());
  EXPECT_FALSE(reader.HasID3v1());
  // The footer's version word comes back unchanged, 2000 here; with no APE tag the answer is -1.
  EXPECT_EQ(reader.APEVersion(), 2000);
  // Footer size 111 (items and footer) plus the 32-byte header mutagen writes.
  EXPECT_EQ(reader.TagBytes(), 143);
  const std::map<std::string, std::string> expected = {
      {"Title", "Ape Song"}, {"Artist", "Ape Band"}, {"Year", "2004"}, {"Mood", "Calm"}};
  EXPECT_EQ(Fields(reader), expected);
  // Lookup ignores case, so both spellings give the same index, and an unknown key gives -1.
  EXPECT_EQ(reader.FindField("ARTIST"), reader.FindField("Artist"));
  EXPECT_EQ(reader.FindField("Nothing"), -1);
  // Indices outside 0 to FieldCount()-1 answer null on both sides.
  EXPECT_EQ(reader.GetField(reader.FieldCount()), nullptr);
  EXPECT_EQ(reader.GetField(-1), nullptr);
}

TEST(TagFieldReader, ID3v1AfterAnAPETagHidesIt) {
  CTagFieldReader reader(FixturePath("mp3-ape-id3v1.mp3"));
  // With an ID3v1 tag at the end, no APE tag is reported, and TagBytes counts only the 128 ID3v1
  // bytes.
  EXPECT_TRUE(reader.HasID3v1());
  EXPECT_FALSE(reader.HasAPE());
  EXPECT_EQ(reader.TagBytes(), 128);
  EXPECT_EQ(Fields(reader)["Title"], "Old Title");
}

TEST(TagFieldReader, UntaggedAndUnreadableFilesHaveNoFields) {
  CTagFieldReader untagged(FixturePath("mp3-cbr-info.mp3"));
  EXPECT_EQ(untagged.FieldCount(), 0);
  EXPECT_FALSE(untagged.HasID3v1() || untagged.HasAPE());
  // A path that cannot be opened still gives a reader, one with no fields.
  CTagFieldReader missing("/nonexistent-kestro/file.mp3");
  EXPECT_EQ(missing.FieldCount(), 0);
}

// Apart from four shortened names, the genre list is the one `id3v2 -L` prints.
TEST(TagFieldReader, GenreNamesAreThePublishedList) {
  // Runs the installed id3v2 tool and compares each "index: name" line of its -L output, with
  // trailing spaces trimmed, against kID3v1GenreNames; the four indices in shortened are expected
  // to hold the shorter names given here instead.
  const auto listed = testsupport::Run("/usr/bin/id3v2", Args({"-L"})).out;
  std::istringstream lines(listed);
  std::string line;
  int count = 0;
  const std::map<int, std::string> shortened = {
      {133, "Black Punk"}, {136, "Christian Gangsta"}, {140, "Contemporary C"}, {147, "SynthPop"}};
  while (std::getline(lines, line)) {
    const auto colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    const int index = std::stoi(line.substr(0, colon));
    std::string name = line.substr(colon + 2);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Each index must stay below 148 so the table lookup stays in range, and exactly 148 lines
    // must be read.
    ASSERT_LT(index, 148);
    EXPECT_EQ(kID3v1GenreNames[index], shortened.count(index) ? shortened.at(index) : name) << index;
    ++count;
  }
  EXPECT_EQ(count, 148);
}

// --- built tags -------------------------------------------------------------------------

std::string Le32(uint32_t value) {
  // Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 becomes the bytes 04 03 02 01.
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// One APE item is the value length, the flags, the key with a zero after it, then the value with
// no zero after it; for "Year" and "1998" that is 4+4+5+4 = 17 bytes.
std::string ApeItem(const std::string& key, const std::string& value, uint32_t flags = 0) {
  return Le32(static_cast<uint32_t>(value.size())) + Le32(flags) + key + std::string(1, '\0') + value;
}

// The 32 bytes are the 8-byte preamble, four words (version, size, item count, flags) and 8 zero
// bytes.
std::string ApeFooter(uint32_t version, uint32_t size, uint32_t items, uint32_t flags) {
  return "APETAGEX" + Le32(version) + Le32(size) + Le32(items) + Le32(flags) + std::string(8, '\0');
}

// Audio-like bytes, then the items and an APE footer that counts them.
std::string ApeFile(const std::string& items, uint32_t count, uint32_t version = 2000, uint32_t flags = 0) {
  // The stored size is items plus this footer, so a tag without a header is exactly items.size() +
  // 32 bytes, which is what the APEv1 test expects from TagBytes.
  return std::string(600, '\x55') + items + ApeFooter(version, static_cast<uint32_t>(items.size() + 32), count, flags);
}

// dir is declared before path because members are built in declaration order and the initializer
// of path writes into dir.
struct Written {
  testsupport::TempDir dir;
  std::string path;
  explicit Written(const std::string& bytes) : path(dir.Write("tagged.mp3", bytes)) {}
};

TEST(TagFieldReader, APEv1FooterWithoutHeader) {
  Written file(ApeFile(ApeItem("Title", "Old Ape") + ApeItem("Year", "1998"), 2, 1000));
  CTagFieldReader reader(file.path);
  EXPECT_TRUE(reader.HasAPE());
  EXPECT_EQ(reader.APEVersion(), 1000);
  EXPECT_EQ(reader.TagBytes(), static_cast<int>(ApeItem("Title", "Old Ape").size() + ApeItem("Year", "1998").size() + 32));
  EXPECT_EQ(Fields(reader), (std::map<std::string, std::string>{{"Title", "Old Ape"}, {"Year", "1998"}}));
}

TEST(TagFieldReader, FootersThatAreNoTag) {
  const std::string items = ApeItem("Title", "x");
  // Each of these ends in a footer with a valid preamble and must still give no tag: version 3000,
  // a footer with flag bit 29 set, a stored size of 31 (below the 32 bytes of the footer itself),
  // and an item count of 65537.
  for (const std::string& bytes : {ApeFile(items, 1, 3000), ApeFile(items, 1, 2000, 1u << 29),
                                   std::string(600, 'a') + items + ApeFooter(2000, 31, 1, 0),
                                   std::string(600, 'a') + items + ApeFooter(2000, 40, 65537, 0)}) {
    Written file(bytes);
    CTagFieldReader reader(file.path);
    EXPECT_FALSE(reader.HasAPE());
    EXPECT_EQ(reader.FieldCount(), 0);
  }
}

TEST(TagFieldReader, BadItemEndsTheParseAndKeepsTheFieldsBefore) {
  // The three bad middle items are a key holding byte 0x7F, a key holding byte 0x80, and a value
  // length of 1000 that runs far past the rest of the tag; the parse stops there, so Title before
  // it is kept and Year after it is lost.
  for (const std::string& bad : {ApeItem(std::string("Bad\x7F"), "v"), ApeItem(std::string("Bad\x80"), "v"),
                                 Le32(1000) + Le32(0) + "Long" + std::string(1, '\0') + "short"}) {
    Written file(ApeFile(ApeItem("Title", "Kept") + bad + ApeItem("Year", "2000"), 3));
    CTagFieldReader reader(file.path);
    EXPECT_EQ(Fields(reader), (std::map<std::string, std::string>{{"Title", "Kept"}}));
  }
}

TEST(TagFieldReader, ParseFieldNeverReadsPastTheBlock) {
  // ParseField is called directly; the reader for a missing path serves only as the object to call
  // it on.
  CTagFieldReader reader("/nonexistent-kestro/file.mp3");
  int64_t used = -1;
  // Exactly the block's bytes on the heap, so that the sanitizer sees any read past them.
  const std::string item = ApeItem("Key", "value");
  // For "Key" and "value" the item is 4+4+4+5 = 17 bytes, so each cut from 0 to 16 bytes must
  // answer -1, and only the whole item answers 0 and reports all 17 bytes in used.
  for (size_t keep = 0; keep < item.size(); ++keep) {
    std::vector<uint8_t> block(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(reader.ParseField(block.data(), static_cast<int64_t>(block.size()), used), -1) << keep;
  }
  std::vector<uint8_t> whole(item.begin(), item.end());
  EXPECT_EQ(reader.ParseField(whole.data(), static_cast<int64_t>(whole.size()), used), 0);
  EXPECT_EQ(used, static_cast<int64_t>(item.size()));
  // A value length near 4 GiB does not wrap the limit.
  const std::string huge = Le32(0xFFFFFFF8u) + Le32(0) + "Key" + std::string(1, '\0') + "value";
  std::vector<uint8_t> hugeBlock(huge.begin(), huge.end());
  EXPECT_EQ(reader.ParseField(hugeBlock.data(), static_cast<int64_t>(hugeBlock.size()), used), -1);
}

TEST(TagFieldReader, SameKeyInAnotherCaseReplacesUnlessReadOnly) {
  {
    // Three items give two fields: the later "Artist" replaces the earlier "ARTIST", taking both
    // its value and its spelling of the key.
    Written file(ApeFile(ApeItem("ARTIST", "First") + ApeItem("Artist", "Second") + ApeItem("Year", "1"), 3));
    CTagFieldReader reader(file.path);
    EXPECT_EQ(Keys(reader), (std::vector<std::string>{"Artist", "Year"}));
    EXPECT_EQ(Fields(reader)["Artist"], "Second");
  }
  {
    // A read-only field that is set again ends the parse there.
    Written file(ApeFile(ApeItem("ARTIST", "First", 1) + ApeItem("Artist", "Second") + ApeItem("Year", "1"), 3));
    CTagFieldReader reader(file.path);
    EXPECT_EQ(Fields(reader), (std::map<std::string, std::string>{{"ARTIST", "First"}}));
  }
}

std::string ID3v1(const std::string& title, uint8_t track, uint8_t genre) {
  // Builds the 128-byte tag: "TAG" and the title padded with zeros to 126 bytes, then the track
  // byte at 126 and the genre byte at 127, all after 300 filler bytes.
  std::string tag = "TAG" + title;
  tag.resize(126, '\0');  // up to the track byte, after the comment and its zero
  tag += static_cast<char>(track);
  tag += static_cast<char>(genre);
  return std::string(300, '\x55') + tag;
}

TEST(TagFieldReader, ID3v1TextsAndGenres) {
  struct Case {
    std::string title;
    uint8_t genre;
    const char* expectedTitle;  // null: not stored
    const char* expectedGenre;
  } cases[] = {
      {std::string("Song  \0\0 x", 11), 147, "Song", "SynthPop"},
      {"      ", 255, nullptr, "Undefined"},
      {"\x80 \x93quoted\x94 \xE9", 148, "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC3\xA9", "Undefined"},
      {"Blues", 0, "Blues", "Blues"},
  };
  // A title ends at its first zero byte and loses its trailing spaces; a title of spaces alone is
  // not stored; high bytes come back as the longer expected byte sequences; and genre numbers 148
  // and 255, past the 148 names, read as "Undefined", while 0 and 147 map to names.
  for (const Case& c : cases) {
    Written file(ID3v1(c.title, 0, c.genre));
    CTagFieldReader reader(file.path);
    auto fields = Fields(reader);
    EXPECT_EQ(fields.count("Title"), c.expectedTitle ? 1u : 0u);
    if (c.expectedTitle) {
      EXPECT_EQ(fields["Title"], c.expectedTitle);
    }
    EXPECT_EQ(fields["Genre"], c.expectedGenre);
    // A track byte of 0 still gives a Track field, with the text "0".
    EXPECT_EQ(fields["Track"], "0");
  }
}

TEST(TagFieldReader, FileShorterThanATagHasNone) {
  // Nine bytes that start with "TAG" are shorter than the 128-byte tag, so no tag is found.
  Written file("TAG short");
  CTagFieldReader reader(file.path);
  EXPECT_FALSE(reader.HasID3v1());
  EXPECT_EQ(reader.FieldCount(), 0);
}

}  // namespace
