// The page capture against libogg's own sync state, and the folded checksum against
// the table form.
#include "ogg/OggPageSync.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OggWriter.h"
#include "TestSupport.h"
#include "ogg/OggCrc.h"

namespace {

TEST(OggCrc, FoldedEqualsTable) {
  std::mt19937 random(7);
  for (size_t n = 0; n < 700; ++n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const uint32_t start = n % 3 == 0 ? 0 : static_cast<uint32_t>(random());
    EXPECT_EQ(OggCrc(start, bytes.data(), n), OggCrcTable(start, bytes.data(), n)) << n;
  }
  // The check value of this CRC ("123456789").
  EXPECT_EQ(OggCrc(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0x89A1897Fu);
}

struct Result {
  long code;
  std::string bytes;  // of a captured page
  bool operator==(const Result&) const = default;
};

// Feeds the same bytes to both in the same pieces and collects every answer.
void Compare(const std::string& input, size_t piece) {
  ogg_sync_state theirs;
  ogg_sync_init(&theirs);
  OggPageSync ours;
  std::vector<Result> a, b;
  size_t at = 0;
  for (;;) {
    ogg_page page;
    long r;
    while ((r = ogg_sync_pageseek(&theirs, &page)) != 0)
      a.push_back({r, r > 0 ? std::string(reinterpret_cast<char*>(page.header), page.header_len) +
                                  std::string(reinterpret_cast<char*>(page.body), page.body_len)
                            : ""});
    while ((r = ours.PageSeek(page)) != 0)
      b.push_back({r, r > 0 ? std::string(reinterpret_cast<char*>(page.header), page.header_len) +
                                  std::string(reinterpret_cast<char*>(page.body), page.body_len)
                            : ""});
    if (at >= input.size()) break;
    const size_t n = std::min(piece, input.size() - at);
    std::memcpy(ogg_sync_buffer(&theirs, static_cast<long>(n)), input.data() + at, n);
    ogg_sync_wrote(&theirs, static_cast<long>(n));
    std::memcpy(ours.Buffer(n), input.data() + at, n);
    ours.Wrote(n);
    at += n;
  }
  ogg_sync_clear(&theirs);
  ASSERT_EQ(a.size(), b.size()) << piece;
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].code, b[i].code) << "answer " << i << ", pieces of " << piece;
  EXPECT_TRUE(a == b);
}

TEST(OggPageSync, SameAnswersAsLibogg) {
  std::string input;
  for (const char* name : {"ogg-vorbis.ogg", "ogm-xvid-mp3-ac3-vorbis-srt.ogm", "ogg-theora-opus-flac.ogg"})
    input += testsupport::ReadFile(testsupport::FixturePath(name));
  std::string damaged = input;
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) damaged[random() % damaged.size()] = static_cast<char>(random());
  damaged.insert(5000, "OggSjunkOgOOggS");
  damaged.resize(damaged.size() - 100);  // ends inside a page
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{32768}}) {
    Compare(input, piece);
    Compare(damaged, piece);
  }
}

// The pages the search takes from the bytes.
std::vector<std::string> PagesOf(const std::string& bytes) {
  OggPageSync sync;
  std::memcpy(sync.Buffer(bytes.size()), bytes.data(), bytes.size());
  sync.Wrote(bytes.size());
  std::vector<std::string> pages;
  ogg_page page;
  for (long r; (r = sync.PageSeek(page)) != 0;)
    if (r > 0) pages.emplace_back(reinterpret_cast<char*>(page.header), static_cast<size_t>(r));
  return pages;
}

// A run of zeros after the bytes held may stand as one zero exactly where the pages
// taken stay the same: also where the bytes held end in the start of a capture pattern
// that the bytes after the zeros would complete, not where a page may begin in them.
TEST(OggPageSync, ZerosStandAsOneWhereNoPageCanBeginInThem) {
  oggtest::OggWriter w;
  w.Packet(1, std::string(200, '\0'));  // a page whose body is zeros
  const std::string page = w.Bytes();
  const std::string begun = page.substr(0, 40);
  const struct {
    std::string held;
    bool mayStand;
  } cases[] = {{"", true},      {std::string(20, '\0'), true}, {"x", true},    {"O", true},
               {"Og", true},    {"Ogg", true},                 {"OgOgg", true}, {"OggS", false},
               {"xOggS\1", false}, {begun, false}};
  for (const auto& c : cases) {
    OggPageSync sync;
    if (!c.held.empty()) std::memcpy(sync.Buffer(c.held.size()), c.held.data(), c.held.size());
    sync.Wrote(c.held.size());
    ogg_page taken;
    while (sync.PageSeek(taken) != 0) {
    }
    EXPECT_EQ(sync.ZerosMayStandAsOne(), c.mayStand) << c.held.size();
    if (!c.mayStand) continue;
    // After the zeros a page, or the end of one that completes a pattern held.
    for (size_t cut = 0; cut < 4; ++cut)
      EXPECT_EQ(PagesOf(c.held + std::string(300, '\0') + page.substr(cut)),
                PagesOf(c.held + std::string(1, '\0') + page.substr(cut)))
          << c.held << " " << cut;
  }
  // Where a page is begun, the zeros may be its body.
  EXPECT_NE(PagesOf(begun + std::string(300, '\0') + page).size(), PagesOf(begun + std::string(1, '\0') + page).size());
}

// What the search still wants of a page begun is what makes it answer: one byte
// fewer and it waits, that many and it answers as libogg does.
TEST(OggPageSync, BytesWantedAreThoseThatMakeItAnswer) {
  oggtest::OggWriter w;
  w.Packet(1, std::string(200, '\0'));
  const std::string page = w.Bytes();
  const struct {
    std::string held;
    size_t wanted;
  } cases[] = {{"", 27},  {"O", 26},  {"OggS", 23}, {"xOggS", 22},          {page.substr(0, 26), 1},
               {page.substr(0, 27), 1}, {page.substr(0, 28), 200}, {page.substr(0, 100), 128}};
  for (const auto& c : cases) {
    for (const size_t more : {c.wanted - 1, c.wanted}) {
      const std::string bytes = c.held + std::string(more, '\0');
      OggPageSync sync;
      std::memcpy(sync.Buffer(bytes.size()), bytes.data(), bytes.size());
      sync.Wrote(bytes.size());
      ogg_sync_state theirs;
      ogg_sync_init(&theirs);
      std::memcpy(ogg_sync_buffer(&theirs, static_cast<long>(bytes.size())), bytes.data(), bytes.size());
      ogg_sync_wrote(&theirs, static_cast<long>(bytes.size()));
      ogg_page taken;
      const long ours = sync.PageSeek(taken);
      EXPECT_EQ(ours, ogg_sync_pageseek(&theirs, &taken)) << c.held.size() << " + " << more;
      ogg_sync_clear(&theirs);
      if (more < c.wanted) {
        EXPECT_EQ(ours, 0) << c.held.size() << " + " << more;
        EXPECT_EQ(sync.BytesWanted(), 1u) << c.held.size();
      } else {
        EXPECT_NE(ours, 0) << c.held.size() << " + " << more;
      }
    }
  }
}

}  // namespace
