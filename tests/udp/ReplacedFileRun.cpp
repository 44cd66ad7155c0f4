/*
 * Starts kestro in the background writing to configHome/out.txt, waits for the server to record
 * the given count of datagrams, renames the replacement over the path, lets held answers go and
 * expects exit code 0 within 120 s.
 */
#include "tests/udp/ReplacedFileRun.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

std::string RunKestroReplacingFile(TestServer& server, const std::string& configHome,
                                   const std::vector<std::string>& args, size_t datagrams,
                                   const std::string& replacement, const std::string& path) {
  testsupport::RunRequest request;
  request.args = args;
  request.env = {"XDG_CONFIG_HOME=" + configHome};
  const std::string out = configHome + "/out.txt";
  const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, out);
  const bool arrived = server.WaitForDatagrams(datagrams);
  EXPECT_TRUE(arrived) << testsupport::ReadFile(out);
  if (arrived) std::filesystem::rename(replacement, path);
  // Released even when the datagrams never arrived, so a held answer cannot keep the program
  // waiting until the exit wait runs out.
  server.ReleaseHeld();
  EXPECT_EQ(testsupport::WaitForExit(pid, 120000), 0);
  return testsupport::ReadFile(out);
}
