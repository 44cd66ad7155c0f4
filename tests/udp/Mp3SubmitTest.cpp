// The mp3 mode with autocreq, against the test server: the "ostfile" element goes out
// as a report, followed by the 452-byte fingerprint report when there is a fingerprint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"

namespace {

using testsupport::FixturePath;

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

}  // namespace

TEST(KestroMp3Submit, SendsTheOstfileAndThenTheFingerprint) {
  TempConfigHome home;
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  testsupport::RunRequest request;
  request.args = {"-tout:20:0", "-9w", "-ac:alice:s3cr3t-key", "-host:" + server.host(), FixturePath("fp-tone-120s.mp3"),
                  FixturePath("fp-tone-60s.mp3")};
  request.env = {"XDG_CONFIG_HOME=" + home.dir()};
  const auto result = testsupport::RunKestro(request);
  EXPECT_EQ(testsupport::LastLine(result.out).substr(0, 3), "OK ") << result.out;
  ASSERT_TRUE(server.WaitForDatagrams(4));
  const auto d = server.Datagrams();
  ASSERT_EQ(d.size(), 4u) << "login, two ostfile reports, one fingerprint report";
  EXPECT_EQ(d[0].type, 2);
  for (size_t i = 1; i < 4; ++i) ASSERT_TRUE(d[i].decoded) << i;

  const std::string sha1 = testsupport::Rhash("%h", FixturePath("fp-tone-120s.mp3"));
  EXPECT_EQ(d[1].report.substr(0, 66), "<ostfile><size>120168</size><hash>" + sha1.substr(0, 32));
  EXPECT_EQ(d[1].report.find("<ostfile>", 1), std::string::npos);

  // The fingerprint report: 0, the hashed length, the binary SHA-1, the fingerprint.
  const std::string& fp = d[2].report;
  ASSERT_EQ(fp.size(), 452u);
  EXPECT_EQ(Le32(fp, 0), 0u);
  EXPECT_EQ(Le32(fp, 4), 120168u);
  EXPECT_EQ(Hex(fp.substr(8, 20)), sha1);
  EXPECT_EQ(static_cast<uint8_t>(fp[28]) | static_cast<uint8_t>(fp[29]) << 8, 0);  // version
  EXPECT_EQ(Le32(fp, 30), 12000u);                                                  // 120 s in hundredths
  EXPECT_EQ(static_cast<uint8_t>(fp[28 + 358]) >> 2, 57);  // a 440 Hz tone's dominant line

  // The 60 s song has no fingerprint: its element goes out alone.
  EXPECT_EQ(d[3].report.substr(0, 15), "<ostfile><size>");
  EXPECT_NE(d[3].report.find("fp-tone-60s.mp3"), std::string::npos);
}
