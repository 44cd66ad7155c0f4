// The mp3 mode with autocreq, against the test server: the "ostfile" element goes out
// as a report, followed by the 452-byte fingerprint report when there is a fingerprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tests/udp/ReplacedFileRun.h"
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

// What the mp3 mode sends pairs the hash of the file opened with what its path names
// (the audio elements, the fingerprint). A file renamed over the path before a send
// stops that send and every later one of the file; the file is skipped with one line
// and gets no done entry, and the run goes on with the next file.
class KestroMp3Replaced : public testing::Test {
 protected:
  void SetUp() override {
    home.WriteSettings(TestSettingsText());
    ASSERT_TRUE(server.started());
    std::filesystem::copy_file(FixturePath("mp3-cbr-info.mp3"), replacement);
  }
  // Copies of the fixture named song100.mp3, song101.mp3, ... in a folder.
  std::vector<std::string> Songs(const char* fixture, int count) const {
    std::filesystem::create_directories(home.dir() + "/songs");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(home.dir() + "/songs/song" + std::to_string(100 + i) + ".mp3");
      std::filesystem::copy_file(FixturePath(fixture), paths.back());
    }
    return paths;
  }
  std::vector<std::string> Args(const char* letters, const std::vector<std::string>& songs) const {
    std::vector<std::string> args = {"-tout:20:0", letters, "-done:" + done, "-ac:alice:s3cr3t-key",
                                     "-host:" + server.host()};
    args.insert(args.end(), songs.begin(), songs.end());
    return args;
  }
  void ExpectSkippedBeforeTheNext(const std::string& out, const std::string& changing, const char* next) const {
    EXPECT_NE(out.find("Skipped, the file changed while it was read: " + changing + "\n" + next), std::string::npos)
        << out;
    EXPECT_EQ(testsupport::LastLine(out).substr(0, 3), "OK ") << out;
  }
  // Every song but the changed one is done.
  void ExpectDoneBut(const std::vector<std::string>& songs, const std::string& changing) const {
    std::string expected;
    for (const std::string& path : songs)
      if (path != changing) expected += path + "\n";
    EXPECT_EQ(testsupport::ReadFile(done), testsupport::WithCrLf(expected));
  }
  TempConfigHome home;
  TestServer server{"alice", "s3cr3t-key", TestSharedValues()};
  const std::string replacement = home.dir() + "/other.mp3";
  const std::string done = home.dir() + "/done.txt";
};

// The 16th "ostfile" report waits for the session's renewal while the path changes.
TEST_F(KestroMp3Replaced, NoOstfileIsSentOfAFileReplacedBeforeIt) {
  server.ScriptSessions({{}, {TestServer::Reply::Held}});
  // The 60 s songs have no fingerprint: one report each.
  const std::vector<std::string> songs = Songs("fp-tone-60s.mp3", 17);
  const std::string& changing = songs[15];
  // The login, fifteen reports and the renewal before the 16th.
  const std::string out = RunKestroReplacingFile(server, home.dir(), Args("-9w", songs), 17, replacement, changing);
  ExpectSkippedBeforeTheNext(out, changing, "File number 17 of 17: ");
  ASSERT_TRUE(server.WaitForDatagrams(18));
  EXPECT_FALSE(server.WaitForDatagrams(19, 100)) << "one report after the renewal";
  const auto d = server.Datagrams();
  EXPECT_EQ(server.Kinds(), "S" + std::string(15, 'R') + "S" + "R");
  EXPECT_NE(d[17].report.find("<name><![CDATA[song116.mp3]]></name>"), std::string::npos) << d[17].report;
  ExpectDoneBut(songs, changing);
}

// With letter o the "ostfile" report waits for its answer, and the path changes before
// the fingerprint report.
TEST_F(KestroMp3Replaced, NoFingerprintIsSentOfAFileReplacedAfterItsOstfile) {
  server.ScriptReports({{TestServer::Reply::Held}});
  const std::vector<std::string> songs = Songs("fp-tone-120s.mp3", 2);
  const std::string& changing = songs[0];
  // The login and the first song's "ostfile".
  const std::string out = RunKestroReplacingFile(server, home.dir(), Args("-9ow", songs), 2, replacement, changing);
  ExpectSkippedBeforeTheNext(out, changing, "File number 2 of 2: ");
  ASSERT_TRUE(server.WaitForDatagrams(4));
  EXPECT_FALSE(server.WaitForDatagrams(5, 100)) << "the second song's two reports and nothing more";
  const auto d = server.Datagrams();
  EXPECT_NE(d[1].report.find("<name><![CDATA[song100.mp3]]></name>"), std::string::npos) << d[1].report;
  EXPECT_NE(d[2].report.find("<name><![CDATA[song101.mp3]]></name>"), std::string::npos) << d[2].report;
  EXPECT_EQ(d[3].report.size(), 452u);
  ExpectDoneBut(songs, changing);
}

// The run goes on after an "ostfile" report that did not get through, as after a
// renewal before it that failed, but that file is not done: a later run with the same
// done file must send it. The files whose reports arrived are done.
using KestroMp3Delivery = KestroMp3Replaced;

TEST_F(KestroMp3Delivery, AFileWhoseOstfileWasNotDeliveredIsNotDone) {
  // An answer too long for the receive buffer is no answer, known at once (silence
  // would cost the whole time-out).
  server.ScriptReports({TestServer::Reply{TestServer::Reply::Answer, 1025, 0, false, 0, 0}});
  const std::vector<std::string> songs = Songs("fp-tone-60s.mp3", 2);
  testsupport::RunRequest request;
  request.args = Args("-9ow", songs);
  request.env = {"XDG_CONFIG_HOME=" + home.dir()};
  const auto result = testsupport::RunKestro(request);
  EXPECT_NE(result.out.find("Giving up!\nFile number 2 of 2: " + songs[1] + "\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Giving up!", result.out.find("File number 2 of 2")), std::string::npos) << result.out;
  EXPECT_EQ(testsupport::LastLine(result.out).substr(0, 3), "OK ") << result.out;
  ASSERT_TRUE(server.WaitForDatagrams(3));
  EXPECT_EQ(server.Kinds(), "SRR");
  ExpectDoneBut(songs, songs[0]);
}

TEST_F(KestroMp3Delivery, AFileWhoseRenewalFailedIsNotDone) {
  // Without retries the renewal before the 16th report makes one try, refused.
  server.ScriptSessions({{}, {TestServer::Reply::WrongProof}});
  const std::vector<std::string> songs = Songs("fp-tone-60s.mp3", 17);
  testsupport::RunRequest request;
  request.args = Args("-9w", songs);
  request.env = {"XDG_CONFIG_HOME=" + home.dir()};
  const auto result = testsupport::RunKestro(request);
  EXPECT_NE(result.out.find("File number 17 of 17: "), std::string::npos) << result.out;
  EXPECT_EQ(testsupport::LastLine(result.out).substr(0, 3), "OK ") << result.out;
  // The 16th report's number went to the refused renewal: the 17th song's report is
  // sent at once, under the session kept from before, with no second renewal.
  ASSERT_TRUE(server.WaitForDatagrams(18));
  EXPECT_FALSE(server.WaitForDatagrams(19, 100));
  EXPECT_EQ(server.Kinds(), "S" + std::string(15, 'R') + "S" + "R");
  const auto d = server.Datagrams();
  ASSERT_TRUE(d[17].decoded);
  EXPECT_NE(d[17].report.find("<name><![CDATA[song116.mp3]]></name>"), std::string::npos) << d[17].report;
  EXPECT_EQ(d[17].keyIndex, 0);
  ExpectDoneBut(songs, songs[15]);
}
