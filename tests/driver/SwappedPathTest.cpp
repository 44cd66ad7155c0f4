// A path that names another file for a moment while its file is read, and then names
// it again: the file loop's checks look at the path before and after, and only the
// readers' own opens can see the other file. Such a file is skipped, with no entry.
//
// The path is swapped through a folder link ("cur" names one of two folders that each
// hold a p.avi), so neither file's inode changes: the swap back leaves no trace the
// identity of the path could show.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "driver/FileLoop.h"
#include "media/MediaInfoAnalysis.h"
#include "tests/driver/InProcessRun.h"

using testsupport::FixturePath;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

// root/one/p.avi and root/two/p.avi, and the path root/cur/p.avi through the link.
class SwappedPath {
 public:
  SwappedPath(const TempDir& dir, const std::string& first, const std::string& second) : root_(dir.str()) {
    dir.Write("one/p" + Extension(first), ReadFile(FixturePath(first)));
    dir.Write("two/p" + Extension(first), ReadFile(FixturePath(second)));
    path_ = root_ + "/cur/p" + Extension(first);
    NameFolder("one");
  }
  const std::string& path() const { return path_; }
  // Points the link at one of the folders, in one rename.
  void NameFolder(const char* folder) const {
    const std::string spare = root_ + "/cur.new";
    fs::remove(spare);
    fs::create_directory_symlink(folder, spare);
    fs::rename(spare, root_ + "/cur");
  }

 private:
  static std::string Extension(const std::string& name) { return name.substr(name.rfind('.')); }
  std::string root_;
  std::string path_;
};

// The loop's options: ED2K alone, no progress, one read buffer (the hashing reads on
// this thread), and a done and a log file.
std::vector<std::string> LoopOptions(const TempDir& dir) {
  return {"-1w", "-bsize:1024:1", "-done:" + dir.str() + "/done.txt", "-log:" + dir.str() + "/log.txt"};
}

}  // namespace

TEST(SwappedPath, AFileWhosePathNamedAnotherWhileAnalysedIsSkipped) {
  struct Case {
    const char* name;
    bool swapped;  // the other file is named from the end of the hashing to the end of the analysis
  };
  for (const Case c : {Case{"untouched", false}, Case{"swapped away and back", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const SwappedPath swap(dir, "avi-xvid-mp3.avi", "avi-divx-mp3vbr.avi");
    SetFileLoopStageHook([&](FileLoopStage stage, const std::string& path) {
      EXPECT_EQ(path, swap.path());
      if (c.swapped) swap.NameFolder(stage == FileLoopStage::Hashed ? "two" : "one");
    });
    const std::string out = RunFileLoop(LoopOptions(dir), {swap.path()});
    SetFileLoopStageHook(nullptr);
    const std::string skipped = "Skipped, the file changed while it was read: " + swap.path() + "\n";
    if (c.swapped) {
      // The readers found the other file and refused it: nothing of either is reported.
      EXPECT_NE(out.find(skipped), std::string::npos) << out;
      EXPECT_EQ(out.find(" Duration:"), std::string::npos) << out;
      EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), "");
    } else {
      EXPECT_EQ(out.find(skipped), std::string::npos) << out;
      EXPECT_NE(out.find(" Duration: 00:00:01 (1.1)\n"), std::string::npos) << out;
      EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), testsupport::WithCrLf(swap.path() + "\n"));
    }
  }
}

// A path listed twice (a folder named twice, or a file named in a watching run) whose
// file another replaces once it is hashed: the first file's analysis is refused, so
// the media library's analysis started for it is never taken. The second file is
// reported as the new file alone is, not with the old file's values, and the first
// leaves no entry.
TEST(SwappedPath, AFileReplacedAfterItsHashingLeavesNoAnalysisToTheNext) {
  TempDir dir;
  const std::string path = dir.Write("x.mp4", ReadFile(FixturePath("mp4-h264-aac.mp4")));
  const std::string other = dir.Write("other.mp4", ReadFile(FixturePath("mov-mjpeg-mp3.mov")));
  bool replaced = false;
  SetFileLoopStageHook([&](FileLoopStage stage, const std::string&) {
    if (stage != FileLoopStage::Hashed || replaced) return;
    // The analysis started for the old file has ended, so its result is the old file's.
    for (int i = 0; i < 60000 && !ProgramMediaInfoWorker().Ready(); ++i) usleep(1000);
    fs::rename(other, path);
    replaced = true;
  });
  const std::string twice = RunFileLoop(LoopOptions(dir), {path, path});
  SetFileLoopStageHook(nullptr);
  ASSERT_TRUE(replaced);
  const std::string twiceLog = ReadFile(dir.str() + "/log.txt");
  const std::string twiceDone = ReadFile(dir.str() + "/done.txt");
  fs::remove(dir.path() / "log.txt");
  fs::remove(dir.path() / "done.txt");

  const std::string alone = RunFileLoop(LoopOptions(dir), {path});
  ASSERT_NE(alone.find("  codc: JPEG"), std::string::npos) << alone;  // the new file's own values
  const std::string hashed = "\r" + std::string(42, ' ') + "\r";  // the end of the hashing's progress line
  EXPECT_EQ(twice, "File number 1 of 2: " + path + "\n" + hashed + "Skipped, the file changed while it was read: " +
                       path + "\nFile number 2 of 2: " + alone);
  EXPECT_EQ(twiceLog, ReadFile(dir.str() + "/log.txt"));
  EXPECT_EQ(twiceDone, testsupport::WithCrLf(path + "\n"));
}

// The same swaps at random moments, over and over, against the real program: a run
// either reports one of the two files whole, as it reports it alone, or skips it with
// no entry. Matroska files are read by the program alone, so every open is its own.
TEST(SwappedPath, SwapsAtRandomMomentsNeverMixTwoFiles) {
  TempDir dir;
  const SwappedPath swap(dir, "mkv-xvid-mp3.mkv", "mkv-h264-vorbis-srt.mkv");
  testsupport::RunRequest request;
  request.args = {"-ew", "-done:done.txt", swap.path()};
  request.cwd = dir.str();
  // What each file gives alone.
  std::vector<std::string> alone;
  for (const char* folder : {"one", "two"}) {
    swap.NameFolder(folder);
    alone.push_back(testsupport::RunKestro(request).out);
    fs::remove(dir.path() / "done.txt");
  }
  ASSERT_NE(alone[0], alone[1]);
  const std::string skipped = "Skipped, the file changed while it was read: " + swap.path() + "\n";

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    std::minstd_rand random(27);
    for (bool second = true; !stop; second = !second) {
      swap.NameFolder(second ? "two" : "one");
      std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 1500));
    }
  });
  for (int run = 0; run < 40; ++run) {
    const std::string out = testsupport::RunKestro(request).out;
    const std::string done = ReadFile(dir.str() + "/done.txt");
    fs::remove(dir.path() / "done.txt");
    if (out == alone[0] || out == alone[1]) {
      EXPECT_EQ(done, testsupport::WithCrLf(swap.path() + "\n"));
    } else {
      EXPECT_NE(out.find(skipped), std::string::npos) << "run " << run << ":\n" << out;
      EXPECT_EQ(done, "") << out;
    }
  }
  stop = true;
  swapper.join();
}
