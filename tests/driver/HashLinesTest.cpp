// The hash lines and links of one file, and the small rules of the file loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "KestroConfig.h"
#include "driver/FileLoop.h"
#include "driver/HashLines.h"
#include "platform/Runtime.h"

namespace {

// Builds fixed hash texts; altDiffers picks whether ed2k_alt differs from ed2k, which only then is
// printed in parentheses after it, and the empty aich gives the bare "aich: " line.
HashResults Sample(bool altDiffers) {
  HashResults h;
  std::strcpy(h.ed2k, "0123456789abcdef0123456789abcdef");
  std::strcpy(h.ed2k_alt, altDiffers ? "fedcba9876543210fedcba9876543210" : h.ed2k);
  std::strcpy(h.crc, "deadbeef");
  std::strcpy(h.md5, "00112233445566778899aabbccddeeff");
  std::strcpy(h.sha1, "0011223344556677889900112233445566778899");
  std::strcpy(h.tth, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFG");
  h.aich[0] = 0;  // a failed AICH leaves its prefix alone
  return h;
}

}  // namespace

TEST(HashLines, EveryCombination) {
  const std::string page = std::string(kestro_config::kWebAddress) +
                           "/perl-bin/velcora.pl?show=file&size=1234&hash=0123456789abcdef0123456789abcdef";
  // Only the last part of the path "/media/sub.dir/été.mkv" goes into the link, so the dot in the
  // folder name must not cut the name short.
  const std::string link = "ed2k://|file|\xC3\xA9t\xC3\xA9.mkv|1234|0123456789abcdef0123456789abcdef|/";
  const std::string rest = "crc : deadbeef\nmd5 : 00112233445566778899aabbccddeeff\n"
                           "sha1: 0011223344556677889900112233445566778899\n"
                           "tth : ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFG\naich: \n";
  // Prefixes each line of rest with two spaces, which is the form IndentHashLines gives every hash
  // line.
  std::string indentedRest;
  for (size_t start = 0, lf; (lf = rest.find('\n', start)) != std::string::npos; start = lf + 1)
    indentedRest += "  " + rest.substr(start, lf + 1 - start);
  struct Case {
    const char* name;
    int32_t flags;
    bool print;
    bool altDiffers;
    std::string expected;
  };
  const int32_t all = 63;
  // The print flag governs only the hash lines: with it off, a requested ed2k link is still
  // written, and with no link requested the report stays empty.
  const Case cases[] = {
      {"ed2k line", ED2K, true, false, "ed2k: 0123456789abcdef0123456789abcdef\n"},
      {"ed2k line with alt", ED2K | IndentHashLines, true, true,
       "  ed2k: 0123456789abcdef0123456789abcdef (fedcba9876543210fedcba9876543210)\n"},
      {"link", ED2K | PrintEd2kLink | IndentHashLines, true, false, "  " + link + "\n"},
      {"page short", ED2K | PrintFilePageLink, true, false, page + "\n"},
      {"link and page", ED2K | PrintEd2kLink | PrintFilePageLink | IndentHashLines, true, false,
       "  " + link + "\n  " + page + "\n"},
      {"link and page short", ED2K | PrintEd2kLink | PrintFilePageLink, true, false, link + "\n" + page + "\n"},
      {"no print, no links", ED2K | CRC, false, false, ""},
      {"no print, links", all | PrintEd2kLink, false, false, link + "\n"},
      {"all detailed", all | IndentHashLines, true, false,
       "  ed2k: 0123456789abcdef0123456789abcdef\n" + indentedRest},
      {"without ed2k", all & ~ED2K, true, false, rest},
      {"md5 and tth", MD5 | TTH, true, false,
       "md5 : 00112233445566778899aabbccddeeff\ntth : ABCDEFGHIJKLMNOPQRSTUVWXYZ234567ABCDEFG\n"},
  };
  for (const Case& c : cases) {
    std::string report;
    WriteHashLines(report, Sample(c.altDiffers), c.flags, c.print, "/media/sub.dir/\xC3\xA9t\xC3\xA9.mkv", 1234);
    EXPECT_EQ(report, c.expected) << c.name;
  }
}

// Draws remaining-down-to-one indices for each table size from 1 to 40 under 200 seeds; sorting
// the picks and comparing them with 0..count-1 shows that no index was repeated or missed.
TEST(FileLoopRules, RandomOrderTakesEveryFileOnce) {
  for (uint32_t count = 1; count <= 40; ++count) {
    for (uint32_t seed = 0; seed < 200; ++seed) {
      RuntimeSrand(seed * 7919u);
      std::vector<uint32_t> table(count);
      std::iota(table.begin(), table.end(), 0u);
      std::vector<uint32_t> picked;
      // The test never touches table between draws, so whatever the picker changes in it between
      // calls is its own doing.
      for (uint32_t remaining = count; remaining > 0; --remaining) {
        const uint32_t v = PickRandomIndex(table, remaining);
        ASSERT_LT(v, count);
        picked.push_back(v);
      }
      std::sort(picked.begin(), picked.end());
      std::vector<uint32_t> all(count);
      std::iota(all.begin(), all.end(), 0u);
      ASSERT_EQ(picked, all) << "count " << count << " seed " << seed;
    }
  }
}

TEST(FileLoopRules, TimeUsedLine) {
  // MB here is 1,048,576 bytes: 5 of them in 1000 ms give 5.00, and 1000 bytes in 3 ms give
  // 0.3179, which rounds to 0.32.
  EXPECT_EQ(TimeUsedLine(1000, 5 * 1048576), "  time: 1000 ms, 5.00 MB/s\n");
  EXPECT_EQ(TimeUsedLine(3, 1000), "  time: 3 ms, 0.32 MB/s\n");
  // A time of zero prints n/a instead of dividing by zero.
  EXPECT_EQ(TimeUsedLine(0, 1000), "  time: 0 ms, n/a MB/s\n");
}

TEST(HashLines, LinkNamesEncodeWhatWouldBreakTheLink) {
  // The forms rhash writes (`rhash --printf=%l`): "%" and two lower-case hex digits.
  struct Case {
    std::string name, link;
  };
  // The cases cover '|', control bytes including DEL, bytes that are not valid UTF-8, and the C1
  // character U+009B, which is encoded byte by byte; a literal "%25" stays as it is.
  const Case cases[] = {
      {"a|b.mp4", "a%7cb.mp4"},
      {"nl\nname.mp4", "nl%0aname.mp4"},
      {"ctl\x01\x7f\x1b\t\r.mp4", "ctl%01%7f%1b%09%0d.mp4"},
      {"bad\xff\xc3name.mp4", "bad%ff%c3name.mp4"},
      {"c1\xc2\x9b.mp4", "c1%c2%9b.mp4"},
      // Everything else stays, so links of ordinary names do not change.
      {"\xc3\xa9\xe6\x97\xa5 %25 #?&+=,;:@$!~*()[].mp4", "\xc3\xa9\xe6\x97\xa5 %25 #?&+=,;:@$!~*()[].mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ed2kLinkName(c.name), c.link) << c.name;
  // Ed2kLink takes the name after the last slash and encodes it the same way.
  EXPECT_EQ(Ed2kLink("/m/a|b.mp4", 1, "51b834b7c1ef0b59ea50888fcb39ace2"),
            "ed2k://|file|a%7cb.mp4|1|51b834b7c1ef0b59ea50888fcb39ace2|/");
}
