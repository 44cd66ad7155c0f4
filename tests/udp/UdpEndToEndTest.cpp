#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

#include "tests/udp/TestConfig.h"
#include "tests/udp/TestServer.h"
#include "udp/UdpApi.h"

// The program itself, started with -ac: against the test server, on its success
// path only: a missing server would cost the program's full 20-second time-out.

namespace {

const std::string kWaiting = "Waiting for response from Tolma... (Ctrl-C to abort)\n";

// Runs kestro with the arguments (no shell metacharacters in them) and
// XDG_CONFIG_HOME set to the folder; returns everything it printed.
std::string RunKestro(const std::string& configHome, const std::string& arguments) {
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  const std::string command = std::string(KESTRO_BINARY) + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(popen failed)";
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

std::string LastLine(const std::string& out) {
  const size_t end = out.size() > 0 && out.back() == '\n' ? out.size() - 1 : out.size();
  const size_t start = out.rfind('\n', end == 0 ? 0 : end - 1);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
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
  TestServer server(40, "alice", "s3cr3t-key:with:colons", TestSharedValues());
  ASSERT_TRUE(server.started());
  const std::string out =
      RunKestro(home.dir(), "-tout:20:0 -ac:alice:s3cr3t-key:with:colons -host:" + server.host() + " " + file);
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
  TestServer server(41, "alice", "s3cr3t-key", TestSharedValues());
  ASSERT_TRUE(server.started());
  const std::string line = "ERROR: no valid UDP settings in " + home.settingsPath() +
                           " (it needs the lines 'init_key = ', 'init_iv = ' and 'report_iv = ', each"
                           " followed by the service's 32 hex digits)\n";
  for (const char* text : {"", "init_key = 00\n"}) {
    if (*text != '\0') home.WriteSettings(text);  // the first round has no file at all
    const std::string out = RunKestro(home.dir(), "-ac:alice:s3cr3t-key -host:" + server.host() + " " + file);
    EXPECT_EQ(out.substr(0, line.size()), line) << out;
    EXPECT_EQ(LastLine(out).substr(0, 5), "FAIL ") << out;
  }
  EXPECT_FALSE(server.WaitForDatagrams(1, 100)) << "nothing may be sent without the settings";
}

// The program's free functions drive one client for the whole process, which finds
// its settings through XDG_CONFIG_HOME.
TEST(UdpApi, FreeFunctionsDriveTheProcessClient) {
  TempConfigHome home;
  home.WriteSettings(TestSettingsText());
  setenv("XDG_CONFIG_HOME", home.dir().c_str(), 1);
  TestServer server(34, "alice", "s3cr3t-key", TestSharedValues());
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
