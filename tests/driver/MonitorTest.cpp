// The real binary on folders: what is listed, in which order, and the monitor loop.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "tests/driver/ResultSuffix.h"

using testsupport::ReadFile;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;

namespace {

// The paths of the header lines, in the order printed.
std::vector<std::string> HeaderPaths(const std::string& out) {
  std::vector<std::string> paths;
  size_t start = 0;
  for (size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = out.substr(start, lf - start);
    if (line.starts_with("File number ")) line = line.substr(line.find(": ") + 2);
    if (line.starts_with("/")) paths.push_back(line);
  }
  return paths;
}

// What the analysis reports for the one-byte files of these tests.
const std::string kNotMedia = "failed to read\n ERROR: Failed to parse the file! (Possibly not a media file)\n";

RunRequest Request(std::vector<std::string> args, const std::string& cwd) {
  RunRequest request;
  request.args = std::move(args);
  request.cwd = cwd;
  return request;
}

}  // namespace

TEST(Listing, HeaderLinesInSortedOrder) {
  TempDir dir;
  const std::string b = dir.Write("B.avi", "x");
  const std::string a = dir.Write("a.avi", "x");
  const std::string e = dir.Write("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv", "x");
  dir.Write("skip.txt", "x");
  const auto result = RunKestro(Request({"-ext:avi,mkv", dir.str()}, "/"));
  EXPECT_EQ(result.out, "File number 1 of 3: " + b + "\n" + kNotMedia + "File number 2 of 3: " + a + "\n" +
                            kNotMedia + "File number 3 of 3: " + e + "\n" + kNotMedia + "OK" + ResultSuffix());
}

TEST(Listing, OneFileAndRelativePaths) {
  TempDir dir;
  dir.Write("sub/x.mkv", "x");
  dir.Write("sub/empty.mkv", "");
  const auto one = RunKestro(Request({"sub/x.mkv"}, dir.str()));
  EXPECT_EQ(one.out, dir.str() + "/sub/x.mkv\n" + kNotMedia + "OK" + ResultSuffix());
  const auto skip = RunKestro(Request({"-i", "sub/x.mkv"}, dir.str()));
  EXPECT_EQ(testsupport::LastLine(skip.out) + "\n", "SKIP MODE" + ResultSuffix());
  const auto none = RunKestro(Request({"nothing-here"}, dir.str()));
  EXPECT_EQ(none.out, "No files found." + ResultSuffix());
}

TEST(Listing, FolderTwiceAndDoneFile) {
  TempDir dir;
  const std::string a = dir.Write("m/a.mkv", "x");
  const std::string b = dir.Write("m/b.mkv", "x");
  // A folder given twice lists its files twice in the first pass.
  EXPECT_EQ(HeaderPaths(RunKestro(Request({dir.str() + "/m", dir.str() + "/m/"}, "/")).out),
            (std::vector<std::string>{a, a, b, b}));
  // UTF-16 with CR LF: the listed path is kept out, its differently-cased twin is not.
  std::string done = "\xFF\xFE";
  for (char c : a + "\r\n" + dir.str() + "/m/B.mkv\r\n") done += std::string{c, '\0'};
  dir.Write("done.txt", done);
  const auto result = RunKestro(Request({"-done:done.txt", dir.str() + "/m"}, dir.str()));
  EXPECT_EQ(HeaderPaths(result.out), std::vector<std::string>{b});
  // A file named on the command line is taken even when done.
  EXPECT_EQ(HeaderPaths(RunKestro(Request({"-done:done.txt", a}, dir.str())).out), std::vector<std::string>{a});
}

TEST(Listing, FilesThatCannotBeReadAreReported) {
  TempDir dir;
  const std::string empty = dir.Write("empty.mkv", "");
  const std::string fifo = dir.str() + "/pipe.mkv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto result = RunKestro(Request({"-N", empty, fifo, dir.str() + "/gone.mkv"}, "/"));
  // A path that does not exist is walked as a folder and adds nothing, silently.
  EXPECT_EQ(result.out, "Skipped 0 byte file: " + empty + "\nFile not found or locked: " + fifo + "\nOK" +
                            ResultSuffix());
}

TEST(Monitor, FindsFilesThatAppearLater) {
  TempDir dir;
  const std::string watched = dir.str() + "/watched";
  ASSERT_EQ(mkdir(watched.c_str(), 0755), 0);
  const std::string log = dir.str() + "/out.txt";
  RunRequest request = Request({"-ms:100", watched}, "/");
  const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, log);

  auto waitFor = [&](const std::string& text, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string out = ReadFile(log);
      size_t found = 0;
      for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
      if (static_cast<int>(found) >= count) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadFile(log);
  };

  EXPECT_EQ(waitFor("Sleeping..", 1), "Sleeping..\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // idle passes print nothing more
  EXPECT_EQ(ReadFile(log), "Sleeping..\n");

  const std::string late = dir.Write("watched/late.mkv", "x");
  const std::string out = waitFor("Sleeping..", 2);
  testsupport::Stop(pid);
  EXPECT_EQ(out, "Sleeping..\n" + late + "\n" + kNotMedia + "Sleeping..\n");
}
