// Damaged files on which the media library never finishes: the real binary stops
// their analysis at its bound, says which bound, reports them as not analysed and
// goes on with the next file, in a plain run and in monitor mode. A worker killed
// from outside gets the file once more, and a worker holds no deleted file of the run.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KestroConfig.h"
#include "TestSupport.h"
#include "tests/driver/ResultSuffix.h"

using testsupport::ReadFile;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;

namespace {

const std::string kNotMediaLine = " ERROR: Failed to parse the file! (Possibly not a media file)\n";
// The bounds the binary was built with (the test build sets small ones): the spinning
// file meets the CPU bound and the growing one the memory bound, unless a loaded
// machine makes the wall-time bound come first. Which bound is which is tested on the
// worker itself.
constexpr int kWallSeconds = kestro_config::kMediaLibraryWallSeconds;
const std::string kCpuLine = "Analysis stopped: the media library used more than " +
                             std::to_string(kestro_config::kMediaLibraryCpuSeconds) + " s of CPU time\n";
const std::string kMemoryLine = "Analysis stopped: the media library needed more than " +
                                std::to_string(kestro_config::kMediaLibraryMemoryBytes >> 20) + " MiB of memory\n";
const std::string kWallLine =
    "Analysis stopped: the media library took more than " + std::to_string(kWallSeconds) + " s\n";

// The part of the output that belongs to file `number` of `count`.
std::string FileSection(const std::string& out, int number, int count) {
  const std::string of = " of " + std::to_string(count) + ": ";
  const size_t start = out.find("File number " + std::to_string(number) + of);
  if (start == std::string::npos) return "";
  const size_t end = out.find("File number " + std::to_string(number + 1) + of, start);
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A stopped file: one stop line that names a bound, then the line of a file that
// could not be analysed (the hash lines come between them).
bool WasStopped(const std::string& section) {
  size_t stop = std::string::npos;
  for (const std::string& line : {kCpuLine, kMemoryLine, kWallLine}) stop = std::min(stop, section.find(line));
  return stop != std::string::npos && section.find(kNotMediaLine, stop) != std::string::npos &&
         section.find("Analysis stopped: ", stop + 1) == std::string::npos;
}

using testsupport::FixturePath;

// A child of the program, other than `other`, that has the file open: a worker busy
// with it. -1 once the program has ended or after a minute.
pid_t WorkerBusyWith(pid_t program, const std::string& file, pid_t other) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<pid_t> ours = testsupport::LiveChildren(getpid());
    if (std::find(ours.begin(), ours.end(), program) == ours.end()) return -1;  // it has ended
    for (pid_t child : testsupport::LiveChildren(program))
      if (child != other && testsupport::HoldsOpen(child, file)) return child;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// The detailed report of the good file, as a run on it alone prints it.
std::string ReportOf(const std::string& path) {
  RunRequest request;
  request.args = {"-0w", path};
  const std::string out = RunKestro(request).out;
  const size_t start = out.find(" Duration: ");
  const size_t end = out.rfind("OK" + ResultSuffix());
  return start == std::string::npos || end == std::string::npos ? "" : out.substr(start, end - start);
}

}  // namespace

TEST(HostileFiles, StoppedAtTheirBoundAndTheRunGoesOn) {
  TempDir dir;
  std::filesystem::copy_file(FixturePath("hostile/hang-flv-h264-a.flv"), dir.path() / "a-spins.flv");
  std::filesystem::copy_file(FixturePath("hostile/hang-3gp-memory.3gp"), dir.path() / "b-grows.3gp");
  std::filesystem::copy_file(FixturePath("avi-xvid-mp3.avi"), dir.path() / "c-good.avi");
  const std::string good = dir.str() + "/c-good.avi";
  const std::string report = ReportOf(good);
  ASSERT_NE(report, "");

  RunRequest request;
  request.args = {"-0w", "-ext:flv,3gp,avi", dir.str()};
  // Each file ends by its wall-time bound at the latest.
  request.timeoutMs = (2 * kWallSeconds + 60) * 1000;
  const auto result = RunKestro(request);
  ASSERT_FALSE(result.timedOut);
  const std::string& out = result.out;

  EXPECT_TRUE(WasStopped(FileSection(out, 1, 3))) << out;
  EXPECT_TRUE(WasStopped(FileSection(out, 2, 3))) << out;
  const size_t goodAt = out.find("File number 3 of 3: " + good + "\n");
  ASSERT_NE(goodAt, std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find(" Duration: ", goodAt)), report + "OK" + ResultSuffix());
}

TEST(HostileFiles, MonitorModeGoesOn) {
  TempDir dir;
  const std::string watched = dir.str() + "/watched";
  ASSERT_EQ(mkdir(watched.c_str(), 0755), 0);
  std::filesystem::copy_file(FixturePath("hostile/hang-flv-h264-a.flv"), watched + "/spins.flv");
  const std::string log = dir.str() + "/out.txt";
  RunRequest request;
  request.args = {"-0w", "-ext:flv,avi", "-ms:100", watched};
  request.cwd = "/";
  const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, log);

  auto waitFor = [&](const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadFile(log).find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadFile(log);
  };
  std::string out = waitFor(kNotMediaLine, kWallSeconds + 60);
  EXPECT_TRUE(WasStopped(out)) << out;

  const std::string good = watched + "/good.avi";
  std::filesystem::copy_file(FixturePath("avi-xvid-mp3.avi"), good);
  out = waitFor(" Duration: 00:00:01 (1.1)\n", 30);
  testsupport::Stop(pid);
  EXPECT_NE(out.find(good + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Duration: 00:00:01 (1.1)\n Track #1: video"), std::string::npos) << out;
}

// The library's worker is killed from outside (as kill -9 or the system's
// out-of-memory killer would) while it works on a file: a fresh worker takes the same
// file, and only when that one is killed too is the file recorded as stopped, with one
// stop line and its done entry, as any stopped file is.
TEST(HostileFiles, AWorkerKilledFromOutsideGetsTheFileOnceMore) {
  TempDir dir;
  // A file the library works on for as long as its bounds let it: the worker is still
  // busy with it when it is killed.
  const std::string spins = dir.str() + "/spins.flv";
  std::filesystem::copy_file(FixturePath("hostile/hang-flv-h264-a.flv"), spins);
  RunRequest request;
  request.args = {"-0w", "-done:done.txt", spins};
  request.cwd = dir.str();
  const std::string log = dir.str() + "/out.txt";
  const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, log);

  const pid_t first = WorkerBusyWith(pid, spins, -1);
  if (first <= 0) testsupport::Stop(pid);
  ASSERT_GT(first, 0) << ReadFile(log);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  const pid_t second = WorkerBusyWith(pid, spins, first);
  if (second > 0) kill(second, SIGKILL);
  EXPECT_EQ(testsupport::WaitForExit(pid, 120000), 0);
  ASSERT_GT(second, 0) << "the file was not tried again:\n" << ReadFile(log);

  const std::string out = ReadFile(log);
  const std::string stop = "Analysis stopped: the media library crashed (signal 9)\n";
  const size_t at = out.find(stop);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("Analysis stopped: ", at + 1), std::string::npos) << out;
  EXPECT_NE(out.find(kNotMediaLine, at), std::string::npos) << out;
  EXPECT_EQ(testsupport::LastLine(out) + "\n", "OK" + ResultSuffix());
  EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), testsupport::WithCrLf(spins + "\n"));
}

// In monitor mode the library's worker lives for many files, and it is started while
// the file loop holds the first file open: once that file is analysed and deleted, the
// worker holds nothing that keeps its space.
TEST(HostileFiles, TheWorkerKeepsNoDeletedFileOfTheRun) {
  TempDir dir;
  const std::string watched = dir.str() + "/watched";
  ASSERT_EQ(mkdir(watched.c_str(), 0755), 0);
  const std::string file = watched + "/a.avi";
  std::filesystem::copy_file(FixturePath("avi-xvid-mp3.avi"), file);
  const std::string log = dir.str() + "/out.txt";
  RunRequest request;
  request.args = {"-0w", "-ms:100", watched};
  request.cwd = "/";
  const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, log);

  std::vector<pid_t> workers;
  for (int i = 0; i < 60000 && workers.empty(); ++i) {
    if (ReadFile(log).find(" Duration: ") != std::string::npos) workers = testsupport::LiveChildren(pid);
    if (workers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool deleted = std::filesystem::remove(file);
  bool held = false;
  for (pid_t worker : workers) held = held || testsupport::HoldsOpen(worker, file + " (deleted)");
  const std::vector<pid_t> still = testsupport::LiveChildren(pid);
  testsupport::Stop(pid);
  ASSERT_EQ(workers.size(), 1u) << ReadFile(log);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(held);
  EXPECT_EQ(still, workers);  // it was alive when looked at
}
