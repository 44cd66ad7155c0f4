#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "tests/udp/ReplacedFileRun.h"
#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"
#include "udp/UdpApi.h"

// The program itself, started with -ac: against the test server, on its success
// path only: a missing server would cost the program's full 20-second time-out.

namespace {

using testsupport::LastLine;
using testsupport::Rhash;

const std::string kWaiting = "Waiting for response from Tolma... (Ctrl-C to abort)\n";

// Runs kestro with XDG_CONFIG_HOME set to the folder; returns everything it printed.
std::string RunKestro(const std::string& configHome, std::vector<std::string> arguments) {
  testsupport::RunRequest request;
  request.args = std::move(arguments);
  request.env = {"XDG_CONFIG_HOME=" + configHome};
  const auto result = testsupport::RunKestro(request);
  return result.out + result.err;
}

class KestroAutocreq : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home.dir().empty());
    // Not a media file: whatever the file loop does with it, nothing is submitted.
    file = home.dir() + "/data.bin";
    std::ofstream(file, std::ios::binary) << std::string(3000, 'x');
  }
  TempConfigHome home;
  std::string file;
};

TEST_F(KestroAutocreq, LogsInWithTheSettingsFile) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key:with:colons", TestSharedValues());
  ASSERT_TRUE(server.started());
  const std::string out =
      RunKestro(home.dir(), {"-tout:20:0", "-ac:alice:s3cr3t-key:with:colons", "-host:" + server.host(), file});
  EXPECT_EQ(out.substr(0, kWaiting.size()), kWaiting) << out;
  EXPECT_EQ(out.find("None or unexpected"), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to start session"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cr3t-key"), std::string::npos) << "the API key must never be printed";
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ASSERT_TRUE(server.WaitForDatagrams(1));
  const auto d = server.Datagrams()[0];
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.initText, "alice|kestro|3|linux");
  EXPECT_EQ(server.IssuedKeys().size(), 1u);
}

TEST_F(KestroAutocreq, WithoutUsableSettingsTheRunFails) {
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  const std::string line = "ERROR: no valid UDP settings in " + home.settingsPath() +
                           " (it needs the lines 'init_key = ', 'init_iv = ' and 'report_iv = ', each"
                           " followed by the service's 32 hex digits)\n";
  for (const char* text : {"", "init_key = 00\n"}) {
    if (*text != '\0') home.WriteSettings(text);  // the first round has no file at all
    const std::string out = RunKestro(home.dir(), {"-ac:alice:s3cr3t-key", "-host:" + server.host(), file});
    EXPECT_EQ(out.substr(0, line.size()), line) << out;
    EXPECT_EQ(LastLine(out).substr(0, 5), "FAIL ") << out;
  }
  EXPECT_FALSE(server.WaitForDatagrams(1, 100)) << "nothing may be sent without the settings";
}

// The creq element as printed in the report, with its layout taken out: what is sent.
std::string WithoutLayout(const std::string& printed) {
  std::string compact;
  size_t start = 0;
  for (size_t lf; (lf = printed.find('\n', start)) != std::string::npos; start = lf + 1) {
    const std::string line = printed.substr(start, lf - start);
    compact += line.substr(line.find_first_not_of(' '));
  }
  return compact;
}

// Copies of an AVI fixture in a folder of their own, as run arguments (17 unless told).
std::vector<std::string> SeventeenReports(const std::string& dir, int count = 17) {
  const std::string avi = testsupport::ReadFile(testsupport::FixturePath("avi-xvid-mp3.avi"));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(dir + "/clip" + std::to_string(100 + i) + ".avi");
    std::ofstream(paths.back(), std::ios::binary) << avi << std::string(static_cast<size_t>(i + 1), '\0');
  }
  return paths;
}

// What the server saw of a run of seventeen reports: a login, fifteen reports, a new
// session, and the 16th and 17th reports under its key.
void ExpectRenewalBeforeTheSixteenthReport(TestServer& server) {
  ASSERT_TRUE(server.WaitForDatagrams(19));
  const auto d = server.Datagrams();
  ASSERT_EQ(d.size(), 19u);
  EXPECT_EQ(server.Kinds(), "S" + std::string(15, 'R') + "S" + "RR");
  EXPECT_EQ(d[15].keyIndex, 0);
  EXPECT_EQ(d[17].keyIndex, 1);  // the 16th report under the new key
  EXPECT_EQ(d[18].keyIndex, 1);
}

TEST_F(KestroAutocreq, SubmitsTheCreqReportOfEveryMediaFile) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  const std::string fixtures = std::string(KESTRO_TEST_DATA) + "/fixtures/";
  const std::vector<std::string> files = {fixtures + "avi-xvid-mp3.avi", fixtures + "mp4-h264-aac.mp4"};
  // With y the element is printed too, so the run shows what it sent.
  const std::string out = RunKestro(
      home.dir(), {"-tout:20:0", "-yw", "-ac:alice:s3cr3t-key", "-host:" + server.host(), files[0], files[1], file});
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ASSERT_TRUE(server.WaitForDatagrams(3));
  const auto datagrams = server.Datagrams();
  ASSERT_EQ(datagrams.size(), 3u) << "one login and one report per media file, none for the other file";
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& d = datagrams[i + 1];
    EXPECT_EQ(d.type, 3);  // no answer asked for without letter o
    ASSERT_TRUE(d.decoded);
    const std::string& sent = d.report;
    const std::string head =
        Rhash("<file><size>%s</size><crc>%c</crc><ed2k>%e</ed2k><md5>%m</md5><sha1>%h</sha1><tth>%t</tth><pelm>",
              files[i]);
    EXPECT_EQ(sent.substr(0, head.size()), head);
    EXPECT_EQ(sent.substr(sent.size() - 14), "</pelm></file>");
    const size_t at = out.find(files[i] + "\n");
    ASSERT_NE(at, std::string::npos);
    const size_t begin = out.find("<file>", at), end = out.find("</file>\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(WithoutLayout(out.substr(begin, end + 8 - begin)), sent);
  }
  EXPECT_EQ(out.find("s3cr3t-key"), std::string::npos);
}

// The 16th report of a run, and every 16th after it, goes out under a new session.
TEST_F(KestroAutocreq, RenewsTheSessionBeforeTheSixteenthReport) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  std::vector<std::string> args = {"-tout:20:0", "-sw", "-ac:alice:s3cr3t-key", "-host:" + server.host()};
  // An AVI: a type the service knows, so every copy is sent.
  for (const std::string& path : SeventeenReports(home.dir() + "/media")) args.push_back(path);
  const std::string out = RunKestro(home.dir(), args);
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ExpectRenewalBeforeTheSixteenthReport(server);
}

// The 16th report waits for the session's renewal, and meanwhile another file is
// renamed over its path. Sent, it would pair the hashes of the file opened with an
// analysis of whatever the path names: nothing of it goes out, the file is skipped with
// one line and left to a later run (no done entry), and the run goes on.
TEST_F(KestroAutocreq, AFileReplacedBeforeItsReportIsSentIsSkipped) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  server.ScriptSessions({{}, {TestServer::Reply::Held}});
  const std::vector<std::string> files = SeventeenReports(home.dir() + "/media");
  const std::string& changing = files[15];
  const std::string replacement = home.dir() + "/new.avi";
  std::filesystem::copy_file(testsupport::FixturePath("avi-divx-mp3vbr.avi"), replacement);
  const std::string done = home.dir() + "/done.txt";
  std::vector<std::string> args = {"-tout:20:0", "-sw", "-done:" + done, "-ac:alice:s3cr3t-key",
                                   "-host:" + server.host()};
  args.insert(args.end(), files.begin(), files.end());

  // The login, fifteen reports and the renewal before the 16th.
  const std::string out = RunKestroReplacingFile(server, home.dir(), args, 17, replacement, changing);
  EXPECT_NE(out.find("Skipped, the file changed while it was read: " + changing + "\nFile number 17 of 17: "),
            std::string::npos)
      << out;
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ASSERT_TRUE(server.WaitForDatagrams(18));
  EXPECT_FALSE(server.WaitForDatagrams(19, 100)) << "one report after the renewal";
  const auto d = server.Datagrams();
  EXPECT_EQ(server.Kinds(), "S" + std::string(15, 'R') + "S" + "R");
  ASSERT_TRUE(d[17].decoded);
  const std::string last = Rhash("<file><size>%s</size><crc>%c</crc>", files[16]);
  EXPECT_EQ(d[17].report.substr(0, last.size()), last) << "the 17th file's report";
  std::string expectedDone;
  for (const std::string& path : files)
    if (path != changing) expectedDone += path + "\n";
  EXPECT_EQ(testsupport::ReadFile(done), testsupport::WithCrLf(expectedDone));
}

// A report takes its number when its send, or the renewal before it, is tried: a file
// skipped as above moves no renewal. With 33 files and the 16th skipped, the 32nd report sent (the 33rd file's)
// is the next one after a new session; the renewal made for the skipped file serves
// the 17th file's.
TEST_F(KestroAutocreq, ASkippedFileMovesNoRenewal) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  server.ScriptSessions({{}, {TestServer::Reply::Held}});
  const std::vector<std::string> files = SeventeenReports(home.dir() + "/media", 33);
  const std::string replacement = home.dir() + "/new.avi";
  std::filesystem::copy_file(testsupport::FixturePath("avi-divx-mp3vbr.avi"), replacement);
  std::vector<std::string> args = {"-tout:20:0", "-sw", "-ac:alice:s3cr3t-key", "-host:" + server.host()};
  args.insert(args.end(), files.begin(), files.end());

  const std::string out = RunKestroReplacingFile(server, home.dir(), args, 17, replacement, files[15]);
  EXPECT_NE(out.find("Skipped, the file changed while it was read: " + files[15] + "\n"), std::string::npos) << out;
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ASSERT_TRUE(server.WaitForDatagrams(35));
  EXPECT_FALSE(server.WaitForDatagrams(36, 100));
  EXPECT_EQ(server.Kinds(), "S" + std::string(15, 'R') + "S" + std::string(16, 'R') + "S" + "R");
  const auto d = server.Datagrams();
  ASSERT_TRUE(d[34].decoded);
  EXPECT_EQ(d[34].keyIndex, 2);
  const std::string last = Rhash("<file><size>%s</size><crc>%c</crc>", files[32]);
  EXPECT_EQ(d[34].report.substr(0, last.size()), last) << "the 33rd file's report";
}

// Datagrams from other senders, during a wait and queued after an answer, neither end
// the run early nor count as answers: every file is processed and every report sent.
TEST_F(KestroAutocreq, StrayDatagramsDoNotCutTheRunShort) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  using Reply = TestServer::Reply;
  server.ScriptSessions({{Reply::Answer, 32, 100, false, 50, 0}});
  server.ScriptReports({{Reply::Answer, 1, 0, false, 0, 2000}, {Reply::Answer, 1, 150, false, 500, 0}});
  const std::string fixtures = std::string(KESTRO_TEST_DATA) + "/fixtures/";
  const std::vector<std::string> files = {fixtures + "avi-xvid-mp3.avi", fixtures + "mp4-h264-aac.mp4",
                                          fixtures + "mov-mjpeg-mp3.mov"};
  const std::string out = RunKestro(home.dir(), {"-tout:20:0", "-sow", "-ac:alice:s3cr3t-key",
                                                 "-host:" + server.host(), files[0], files[1], files[2]});
  EXPECT_EQ(out.find("None or unexpected"), std::string::npos) << out;
  EXPECT_EQ(out.find("Timeout..."), std::string::npos) << out;
  EXPECT_EQ(out.find("Giving up!"), std::string::npos) << out;
  EXPECT_NE(out.find(files[2] + "\n"), std::string::npos) << "the third file is processed: " << out;
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ASSERT_TRUE(server.WaitForDatagrams(4));
  const auto d = server.Datagrams();
  ASSERT_EQ(d.size(), 4u) << "one login and one report per file, no resend";
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(d[i].type, 4);
    EXPECT_TRUE(d[i].decoded);
  }
}

// A peer that acknowledges every report twice: the spare acknowledgements are not read
// as the answers to the renewal's session request before report 16.
TEST_F(KestroAutocreq, RepeatedAcknowledgementsDoNotBreakTheRenewal) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  server.SetDefaultReportReply({TestServer::Reply::Answer, 1, 0, true});
  std::vector<std::string> args = {"-tout:20:0", "-sow", "-ac:alice:s3cr3t-key", "-host:" + server.host()};
  for (const std::string& path : SeventeenReports(home.dir() + "/media")) args.push_back(path);
  const std::string out = RunKestro(home.dir(), args);
  EXPECT_EQ(out.find("None or unexpected"), std::string::npos) << out;
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  ExpectRenewalBeforeTheSixteenthReport(server);
}

// An unanswered report ends the run: the file gets no report and no run-file entries.
// The server's answer is one that does not fit the receive buffer: no answer, known
// at once, where silence (or a stranger's datagram, which is dropped) would cost the
// whole 20-second wait.
TEST_F(KestroAutocreq, AnUndeliveredReportEndsTheRun) {
  home.WriteSettings(TestSettingsText());
  TestServer server("alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  server.ScriptReports({TestServer::Reply{TestServer::Reply::Answer, 1025, 0, false, 20, 0}});
  const std::string fixtures = std::string(KESTRO_TEST_DATA) + "/fixtures/";
  const std::string log = home.dir() + "/run.log";
  const std::string out =
      RunKestro(home.dir(), {"-tout:20:0", "-ow", "-log:" + log, "-ac:alice:s3cr3t-key", "-host:" + server.host(),
                             fixtures + "avi-xvid-mp3.avi", fixtures + "mp4-h264-aac.mp4"});
  EXPECT_NE(out.find("Giving up!\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" Duration:"), std::string::npos) << "the first file's report is dropped";
  EXPECT_EQ(out.find("File number 2 of 2"), std::string::npos) << "the run ends with the first file";
  EXPECT_EQ(LastLine(out).substr(0, 3), "OK ") << out;
  EXPECT_EQ(testsupport::ReadFile(log), "");
  ASSERT_TRUE(server.WaitForDatagrams(2));
  EXPECT_FALSE(server.WaitForDatagrams(3, 100)) << "no resend without retries";
}

// The program's free functions drive one client for the whole process, which finds
// its settings through XDG_CONFIG_HOME.
TEST(UdpApi, FreeFunctionsDriveTheProcessClient) {
  ProcessClientSetUp setUp;
  TestServer& server = setUp.server;
  ASSERT_TRUE(server.started());
  testing::internal::CaptureStdout();
  ASSERT_EQ(UdpApiInit("alice", "s3cr3t-key", server.host(), 0, 1, true), 1);
  EXPECT_EQ(UdpApiInit("alice", "s3cr3t-key", server.host(), 0, 1, true), 0);
  const std::string report = "<file><size>5</size></file>";
  EXPECT_TRUE(UdpApiSendReport(report.data(), static_cast<int>(report.size()), 6));
  EXPECT_TRUE(UdpApiRenewSession(0));
  EXPECT_EQ(UdpApiStartSession(true), 1);
  UdpApiShutdown();
  UdpApiShutdown();
  EXPECT_FALSE(UdpApiSendReport(report.data(), static_cast<int>(report.size()), 6));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kWaiting + kWaiting + kWaiting);
  ASSERT_TRUE(server.WaitForDatagrams(4));
  const auto datagrams = server.Datagrams();
  EXPECT_EQ(datagrams[1].type, 4);
  EXPECT_EQ(datagrams[1].report, report);
  EXPECT_EQ(server.IssuedKeys().size(), 3u);
}

}  // namespace
