// The media library's analysis in its bounded worker: the fields that come back are
// the ones the library gives in this process, damaged files that never finish are
// stopped at their bound with a line that names it, and the worker goes on after them.
#include <gtest/gtest.h>

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "KestroConfig.h"
#include "TestSupport.h"
#include "media/MediaInfoFill.h"
#include "media/MediaInfoSnapshot.h"
#include "media/FileInfo.h"
#include "media/MediaInfoAnalysis.h"
#include "media/MediaInfoFieldSource.h"
#include "media/MediaInfoStartup.h"
#include "platform/WorkerThreads.h"

namespace {

using testsupport::FixturePath;

// True once a child of this process (a worker) has the file open; false after a
// minute, which only guards against a hang.
bool WaitUntilAWorkerHasOpen(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  const std::string self = std::to_string(getpid());
  auto scan = [&] {
    std::error_code ec;
    for (const auto& process : fs::directory_iterator("/proc", ec)) {
      std::ifstream stat(process.path() / "stat");
      std::string text;
      if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) continue;
      // pid (name) state ppid ...
      std::istringstream rest(text.substr(text.rfind(')') + 1));
      std::string state, parent;
      if (!(rest >> state >> parent) || parent != self) continue;
      for (const auto& fd : fs::directory_iterator(process.path() / "fd", ec))
        if (fs::read_symlink(fd.path(), ec) == file) return true;
    }
    return false;
  };
  for (int i = 0; i < 30000; ++i) {
    try {
      if (scan()) return true;
    } catch (const fs::filesystem_error&) {
      // a process that ended while its folder was read
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::vector<std::string> MediaFixtures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KESTRO_TEST_DATA) + "/fixtures"))
    if (entry.is_regular_file() && entry.path().extension() != ".sh") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The library asked directly, by name, as the fill did before it had a worker.
class LiveFields final : public MediaInfoFields {
 public:
  explicit LiveFields(const std::string& path) {
    ZenLib::Ztring name;
    name.From_UTF8(path);
    info_.Open(name);
  }
  std::string Get(int kind, int number, std::string_view key) const override {
    ZenLib::Ztring name;
    name.From_UTF8(std::string(key));
    return ZenLib::Ztring(info_.Get(static_cast<MediaInfoLib::stream_t>(kind), number, name)).To_UTF8();
  }
  size_t StreamCount(int kind) const override { return info_.Count_Get(static_cast<MediaInfoLib::stream_t>(kind)); }

 private:
  mutable MediaInfoLib::MediaInfo info_;
};

// Remembers every field the fill asks for and what it got.
class RecordingSource final : public MediaFieldSource {
 public:
  explicit RecordingSource(const MediaFieldSource& inner) : inner_(inner) {}
  std::string Get(StreamKind kind, int number, std::string_view key) const override {
    std::string value = inner_.Get(kind, number, key);
    asked[{static_cast<int>(kind), number, std::string(key)}] = value;
    return value;
  }
  mutable std::map<std::tuple<int, int, std::string>, std::string> asked;

 private:
  const MediaFieldSource& inner_;
};

std::map<std::tuple<int, int, std::string>, std::string> FieldsTheFillAsksFor(const MediaInfoFields& fields) {
  const MediaInfoFieldSource source(fields);
  RecordingSource recording(source);
  // With and without walked movi data: the size rule asks for different fields.
  AviWalkerCounts walked;
  walked.moviTotal = 1000;
  for (const AviWalkerCounts& walker : {AviWalkerCounts{}, walked}) {
    pelm::FileInfo info;
    testing::internal::CaptureStdout();
    FillFromMediaFields(recording, walker, info);
    testing::internal::GetCapturedStdout();
  }
  return recording.asked;
}

ChildLimits TestLimits() {
  ChildLimits limits;
  limits.cpuSeconds = 10;
  limits.memoryBytes = int64_t{1} << 30;
  limits.wallMilliseconds = 60000;
  limits.resultBytes = size_t{16} << 20;
  return limits;
}

// A count of the work's calls that every worker process adds to: memory shared with
// the processes forked after it was made.
class SharedCount {
 public:
  SharedCount()
      : count_(static_cast<std::atomic<int>*>(
            mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (count_) std::atomic<int>(0);
  }
  ~SharedCount() { munmap(count_, sizeof(std::atomic<int>)); }
  SharedCount(const SharedCount&) = delete;
  SharedCount& operator=(const SharedCount&) = delete;
  // The count before this call.
  int Next() { return count_->fetch_add(1); }
  int Value() const { return count_->load(); }

 private:
  std::atomic<int>* count_;
};

TEST(MediaInfoWorker, GivesTheFieldsOfThisProcessForEveryFixture) {
  MediaInfoWorker worker(TestLimits());
  for (const std::string& name : MediaFixtures()) {
    const std::string path = FixturePath(name);
    MediaInfoAnalysis inProcess = AnalyseInProcess(path);
    MediaInfoAnalysis inWorker = worker.Analyse(path);
    EXPECT_EQ(inWorker.status, inProcess.status) << name;
    EXPECT_TRUE(inWorker.fields.Serialize() == inProcess.fields.Serialize()) << name;
  }
}

TEST(MediaInfoWorker, TheFillGetsWhatTheLibraryAnswersByName) {
  for (const std::string& name : MediaFixtures()) {
    const std::string path = FixturePath(name);
    MediaInfoAnalysis analysis = AnalyseInProcess(path);
    if (analysis.status != MediaInfoAnalysis::Status::Analysed) continue;
    const LiveFields live(path);
    auto expected = FieldsTheFillAsksFor(live);
    auto got = FieldsTheFillAsksFor(analysis.fields);
    EXPECT_EQ(got, expected) << name;
    for (const auto& [key, value] : expected)
      EXPECT_EQ(got[key], value) << name << ": " << std::get<2>(key) << " of stream kind " << std::get<0>(key);
  }
}

// A file that cannot be opened here has no identity to send, so the library never
// sees it.
TEST(MediaInfoWorker, NotMediaIsNotRecognised) {
  MediaInfoWorker worker(TestLimits());
  for (const char* name : {"random.bin", "text.txt"})
    EXPECT_EQ(worker.Analyse(FixturePath(name)).status, MediaInfoAnalysis::Status::NotRecognised) << name;
  const MediaInfoAnalysis missing = worker.Analyse(FixturePath("missing.avi"));
  EXPECT_EQ(missing.status, MediaInfoAnalysis::Status::NotReached);
  EXPECT_EQ(missing.stopLine, "Analysis stopped: the media library could not open the file that the path names\n");
}

// A path is read in the worker only when the worker's own open of it gives the file
// opened here: a descriptor name taken for a plain path, as a spelling the walk does
// not know would be, names the worker's own descriptor (another file, or none) and is
// not read in its place. The same file by a path the worker shares is analysed.
TEST(MediaInfoWorker, APathThatNamesAnotherFileInTheWorkerIsNotReached) {
  const std::string path = FixturePath("avi-xvid-mp3.avi");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string name = "/dev/fd/" + std::to_string(fd);
  SharedCount calls;
  MediaInfoWorker worker(TestLimits(), [&](std::string_view open) {
    calls.Next();
    return SnapshotOfFile(std::string(open)).Serialize();
  });
  media_info_testing::TakeAsPlainPath(name);
  const MediaInfoAnalysis missed = worker.Analyse(name);
  media_info_testing::TakeAsPlainPath("");
  EXPECT_EQ(missed.status, MediaInfoAnalysis::Status::NotReached);
  EXPECT_EQ(missed.stopLine, "Analysis stopped: the media library could not open the file that the path names\n");
  EXPECT_EQ(calls.Value(), 0) << "the library ran on the worker's own descriptor";
  EXPECT_EQ(worker.Analyse(path).status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_EQ(worker.Analyse(name).status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_EQ(calls.Value(), 2);
  close(fd);
}

// The link through which the library reads a descriptor's file lives in a private
// folder made for that file: a worker stopped at a bound while the library reads
// leaves the link behind, and the folder goes with it once the analysis is taken, so
// that nothing piles up.
TEST(MediaInfoWorker, ALinkLeftByAStoppedWorkerDoesNotPileUp) {
  namespace fs = std::filesystem;
  testsupport::TempDir temporary;
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  setenv("TMPDIR", temporary.str().c_str(), 1);
  const auto entries = [](const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
  };
  const int hang = open(FixturePath("hostile/hang-flv-h264-a.flv").c_str(), O_RDONLY | O_CLOEXEC);
  const int good = open(FixturePath("mp4-h264-aac.mp4").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(hang, 0);
  ASSERT_GE(good, 0);
  {
    ChildLimits cpu = TestLimits();
    cpu.cpuSeconds = 2;
    MediaInfoWorker worker(cpu);
    const std::string spinning = "/dev/fd/" + std::to_string(hang);
    worker.Prefetch(spinning);
    // The worker's link, while the library spins on the file behind it.
    std::vector<std::string> folders;
    std::vector<std::string> links;
    for (int i = 0; i < 60000 && links.empty(); ++i) {
      folders = entries(temporary.path());
      if (folders.size() == 1) links = entries(temporary.path() / folders[0]);
      if (links.empty()) usleep(1000);
    }
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(fs::status(temporary.path() / folders[0]).permissions(), fs::perms::owner_all);
    EXPECT_EQ(links, std::vector<std::string>{"hang-flv-h264-a.flv"});
    EXPECT_EQ(worker.Analyse(spinning).status, MediaInfoAnalysis::Status::Stopped);
    EXPECT_EQ(entries(temporary.path()), std::vector<std::string>{});
    EXPECT_EQ(worker.Analyse("/dev/fd/" + std::to_string(good)).status, MediaInfoAnalysis::Status::Analysed);
    EXPECT_EQ(entries(temporary.path()), std::vector<std::string>{});
    // Sent ahead and dropped, as the file loop drops a file that changed while it was
    // hashed: the worker busy with it is stopped, and the folder goes all the same.
    worker.Prefetch(spinning);
    for (int i = 0; i < 60000 && entries(temporary.path()).empty(); ++i) usleep(1000);
    EXPECT_EQ(entries(temporary.path()).size(), 1u);
    worker.Drop();
    EXPECT_EQ(entries(temporary.path()), std::vector<std::string>{});
  }
  if (before != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  close(hang);
  close(good);
}

// A worker that cannot be started has not seen the file: the analysis says so, and is
// not taken for a file that is not media, whether it was asked at once or prefetched.
// Once a worker can be started again, the file is analysed.
TEST(MediaInfoWorker, AFileNoWorkerCouldBeStartedForIsNotReached) {
  MediaInfoWorker worker(TestLimits());
  const std::string path = FixturePath("avi-xvid-mp3.avi");
  std::vector<MediaInfoAnalysis> analyses;
  {
    // Our own threads run, so no worker may be forked.
    const WorkerThreadMark running;
    analyses.push_back(worker.Analyse(path));
    worker.Prefetch(path);
    analyses.push_back(worker.Analyse(path));
  }
  const std::string line = "Analysis stopped: no process for the media library could be started (" +
                           std::string(std::strerror(EDEADLK)) + ")\n";
  for (const MediaInfoAnalysis& analysis : analyses) {
    EXPECT_EQ(analysis.status, MediaInfoAnalysis::Status::NotReached);
    EXPECT_EQ(analysis.stopLine, line);
  }
  EXPECT_EQ(worker.Analyse(path).status, MediaInfoAnalysis::Status::Analysed);
}

// A descriptor name means one of this process's descriptors, which the worker does not
// hold: it is handed the descriptor and analyses the file as the file's own path
// would have it analysed, but for the path it is named by.
TEST(MediaInfoWorker, ADescriptorNameIsAnalysedAsItsFile) {
  MediaInfoWorker worker(TestLimits());
  for (const std::string& name : MediaFixtures()) {
    const std::string path = FixturePath(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << name;
    const std::string descriptorName = "/dev/fd/" + std::to_string(fd);
    const MediaInfoAnalysis byPath = AnalyseInProcess(path);
    const MediaInfoAnalysis byDescriptor = worker.Analyse(descriptorName);
    close(fd);
    EXPECT_EQ(byDescriptor.status, byPath.status) << name;
    for (int kind = 0; kind < MediaInfoSnapshot::kKinds; ++kind) {
      ASSERT_EQ(byDescriptor.fields.StreamCount(kind), byPath.fields.StreamCount(kind)) << name;
      for (size_t number = 0; number < byPath.fields.StreamCount(kind); ++number)
        for (std::string_view field : kFieldsTakenByName) {
          const bool named = kind == 0 && number == 0 && field == "CompleteName";
          EXPECT_EQ(byDescriptor.fields.Get(kind, static_cast<int>(number), field),
                    named ? descriptorName : byPath.fields.Get(kind, static_cast<int>(number), field))
              << name << ": " << field << " of stream kind " << kind;
        }
    }
  }
}

// What the worker would read through the descriptor it was handed must be the file the
// name gives here: another file (a copy at another path) is not analysed in its
// place, nor is a name whose file cannot be handed over (a pipe).
TEST(MediaInfoWorker, AFileThatCannotBeHandedOverIsNotReached) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("a.avi", testsupport::ReadFile(FixturePath("avi-xvid-mp3.avi")));
  const std::string copy = dir.Write("copy.avi", testsupport::ReadFile(path));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int ends[2];
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  MediaInfoWorker worker(TestLimits());
  const std::string name = "/dev/fd/" + std::to_string(fd);
  ASSERT_EQ(worker.Analyse(name).status, MediaInfoAnalysis::Status::Analysed);

  media_info_testing::HandOverInstead(copy);
  const MediaInfoAnalysis other = worker.Analyse(name);
  worker.Prefetch(name);
  const MediaInfoAnalysis prefetched = worker.Analyse(name);
  media_info_testing::HandOverInstead("");
  const MediaInfoAnalysis pipe = worker.Analyse("/dev/fd/" + std::to_string(ends[0]));
  const std::string line = "Analysis stopped: the media library could not open the file that the descriptor names\n";
  for (const MediaInfoAnalysis* analysis : {&other, &prefetched, &pipe}) {
    EXPECT_EQ(analysis->status, MediaInfoAnalysis::Status::NotReached);
    EXPECT_EQ(analysis->stopLine, line);
    EXPECT_EQ(analysis->fields.StreamCount(0), 0u);
  }
  EXPECT_EQ(worker.Analyse(name).status, MediaInfoAnalysis::Status::Analysed);
  close(fd);
  close(ends[0]);
  close(ends[1]);
}

// A prefetched analysis is the one the same path would get; another path gets its
// own; a bound that stops a prefetched analysis is told when it is taken.
TEST(MediaInfoWorker, PrefetchGivesTheSameAnalysis) {
  const std::string mp3 = FixturePath("mp3-id3v2.mp3");
  const std::string mp4 = FixturePath("mp4-h264-aac.mp4");
  const std::string mp3Fields = AnalyseInProcess(mp3).fields.Serialize();
  MediaInfoWorker worker(TestLimits());
  worker.Prefetch(mp3);
  MediaInfoAnalysis taken = worker.Analyse(mp3);
  EXPECT_EQ(taken.status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_TRUE(taken.fields.Serialize() == mp3Fields);

  worker.Prefetch(mp3);
  MediaInfoAnalysis other = worker.Analyse(mp4);
  EXPECT_EQ(other.status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_TRUE(other.fields.Serialize() == AnalyseInProcess(mp4).fields.Serialize());
  EXPECT_TRUE(worker.Analyse(mp3).fields.Serialize() == mp3Fields);  // not the one dropped

  // A prefetched analysis is the one taken, not one done again: the file it ran on
  // (one the library spins on, so it stays open) is replaced by a good one at the same
  // path before it is taken. Only the prefetch can have seen the spinning file.
  ChildLimits cpu = TestLimits();
  cpu.cpuSeconds = 2;
  MediaInfoWorker bounded(cpu);
  testsupport::TempDir dir;
  const std::filesystem::path swapped = dir.path() / "swapped.flv";
  std::filesystem::copy_file(FixturePath("hostile/hang-flv-h264-a.flv"), swapped);
  bounded.Prefetch(swapped.string());
  ASSERT_TRUE(WaitUntilAWorkerHasOpen(swapped));
  std::filesystem::copy_file(mp3, dir.path() / "good.mp3");
  std::filesystem::rename(dir.path() / "good.mp3", swapped);
  MediaInfoAnalysis stopped = bounded.Analyse(swapped.string());
  EXPECT_EQ(stopped.status, MediaInfoAnalysis::Status::Stopped);
  EXPECT_EQ(stopped.stopLine, "Analysis stopped: the media library used more than 2 s of CPU time\n");
  // Asked again, the path gets a fresh analysis of what it now holds.
  const MediaInfoAnalysis fresh = bounded.Analyse(swapped.string());
  EXPECT_EQ(fresh.status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_TRUE(fresh.fields.Serialize() == AnalyseInProcess(swapped.string()).fields.Serialize());
  EXPECT_TRUE(bounded.Analyse(mp3).fields.Serialize() == mp3Fields);
}

// The library 23.04 spins for ever on the first and grows without end on the second.
TEST(MediaInfoWorker, HostileFilesStopAtTheirBoundAndTheWorkerGoesOn) {
  struct Case {
    const char* name;
    ChildLimits limits;
    const char* line;
  };
  ChildLimits cpu = TestLimits();
  cpu.cpuSeconds = 2;
  ChildLimits memory = TestLimits();
  memory.cpuSeconds = 120;
  memory.memoryBytes = int64_t{300} << 20;
  memory.wallMilliseconds = 120000;
  ChildLimits wall = TestLimits();
  wall.cpuSeconds = 120;
  wall.wallMilliseconds = 5000;  // room for a cold start of the worker on a loaded machine
  const Case cases[] = {
      {"hostile/hang-flv-h264-a.flv", cpu, "Analysis stopped: the media library used more than 2 s of CPU time\n"},
      {"hostile/hang-3gp-memory.3gp", memory, "Analysis stopped: the media library needed more than 300 MiB of memory\n"},
      {"hostile/hang-flv-h264-a.flv", wall, "Analysis stopped: the media library took more than 5 s\n"},
  };
  for (const Case& c : cases) {
    MediaInfoWorker worker(c.limits);
    EXPECT_EQ(worker.Analyse(FixturePath("avi-xvid-mp3.avi")).status, MediaInfoAnalysis::Status::Analysed);
    MediaInfoAnalysis stopped = worker.Analyse(FixturePath(c.name));
    EXPECT_EQ(stopped.status, MediaInfoAnalysis::Status::Stopped) << c.name;
    EXPECT_EQ(stopped.stopLine, c.line) << c.name;
    MediaInfoAnalysis after = worker.Analyse(FixturePath("mp4-h264-aac.mp4"));
    EXPECT_EQ(after.status, MediaInfoAnalysis::Status::Analysed) << c.name;
    EXPECT_TRUE(after.fields.Serialize() == AnalyseInProcess(FixturePath("mp4-h264-aac.mp4")).fields.Serialize())
        << c.name;
  }
}


// The first analysis is killed from outside while it runs, as kill -9 or the system's
// out-of-memory killer would: the file gets its analysis from a fresh worker, and the
// stop line is never seen.
TEST(MediaInfoWorker, AWorkerKilledFromOutsideGetsTheFileOnceMore) {
  const std::string mp4 = FixturePath("mp4-h264-aac.mp4");
  SharedCount calls;
  MediaInfoWorker worker(TestLimits(), [&](std::string_view path) {
    if (calls.Next() == 0) {
      // Waits to be killed.
      for (;;) pause();
    }
    return SnapshotOfFile(std::string(path)).Serialize();
  });
  worker.Prefetch(mp4);
  for (int i = 0; i < 60000 && calls.Value() == 0; ++i) usleep(1000);
  ASSERT_EQ(calls.Value(), 1) << "the worker never started its work";
  ASSERT_GT(worker.WorkerPid(), 0);
  ASSERT_EQ(kill(worker.WorkerPid(), SIGKILL), 0);

  const MediaInfoAnalysis analysis = worker.Analyse(mp4);
  EXPECT_EQ(analysis.status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_EQ(analysis.stopLine, "");
  EXPECT_TRUE(analysis.fields.Serialize() == AnalyseInProcess(mp4).fields.Serialize());
  EXPECT_EQ(calls.Value(), 2);
}

// A worker that crashes again on the second try stops the file's analysis as before;
// the bounds and a failure of the work itself are not tried again. Either way the
// next file is analysed by a fresh worker.
TEST(MediaInfoWorker, OnlyASecondCrashStopsTheAnalysis) {
  struct Case {
    const char* name;
    std::function<std::string()> fail;
    int calls;
    const char* line;
  };
  const Case cases[] = {
      {"killed", [] { raise(SIGKILL); return std::string(); }, 2,
       "Analysis stopped: the media library crashed (signal 9)\n"},
      {"abort",
       [] {
         std::signal(SIGABRT, SIG_DFL);
         raise(SIGABRT);
         return std::string();
       },
       2, "Analysis stopped: the media library crashed (signal 6)\n"},
      {"too many fields", [] { return std::string(size_t{17} << 20, 'f'); }, 1,
       "Analysis stopped: the media library gave more than 16 MiB of fields\n"},
      {"exception", []() -> std::string { throw 5; }, 1, "Analysis stopped: the media library ended without a result\n"},
  };
  const std::string bad = FixturePath("avi-xvid-mp3.avi");
  const std::string good = FixturePath("mp4-h264-aac.mp4");
  for (const Case& c : cases) {
    SharedCount calls;
    MediaInfoWorker worker(TestLimits(), [&](std::string_view path) {
      calls.Next();
      return path == bad ? c.fail() : SnapshotOfFile(std::string(path)).Serialize();
    });
    const MediaInfoAnalysis stopped = worker.Analyse(bad);
    EXPECT_EQ(stopped.status, MediaInfoAnalysis::Status::Stopped) << c.name;
    EXPECT_EQ(stopped.stopLine, c.line) << c.name;
    EXPECT_EQ(calls.Value(), c.calls) << c.name;
    EXPECT_EQ(worker.Analyse(good).status, MediaInfoAnalysis::Status::Analysed) << c.name;
    EXPECT_EQ(calls.Value(), c.calls + 1) << c.name;
  }
}

// The worker is forked while the caller holds the file open, as the file loop does
// while it hashes: once the caller has closed and deleted the file, the worker holds
// nothing that keeps its space.
TEST(MediaInfoWorker, TheWorkerHoldsNoFileOfItsCaller) {
  testsupport::TempDir dir;
  const std::string path = dir.str() + "/a.avi";
  std::filesystem::copy_file(FixturePath("avi-xvid-mp3.avi"), path);
  const int held = open(path.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  MediaInfoWorker worker(TestLimits());
  EXPECT_EQ(worker.Analyse(path).status, MediaInfoAnalysis::Status::Analysed);
  const pid_t pid = worker.WorkerPid();
  ASSERT_GT(pid, 0);
  close(held);
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_FALSE(testsupport::HoldsOpen(pid, path + " (deleted)"));
  EXPECT_FALSE(testsupport::HoldsOpen(pid, path));
  EXPECT_EQ(worker.Analyse(FixturePath("mp4-h264-aac.mp4")).status, MediaInfoAnalysis::Status::Analysed);
  EXPECT_EQ(worker.WorkerPid(), pid);  // the same worker: it was alive when looked at
}

// A file is sent ahead to the worker and is then not analysed (it changed while it
// was hashed, say): the next file does not wait for that analysis. The worker busy
// with it is stopped and a fresh one serves the next file, with the bounds the program
// is built with. The stale request is one the library spins on, or one that would
// answer by itself within the wall bound, which a caller that waited would get.
TEST(MediaInfoWorker, AStalePrefetchIsDroppedForTheNextFile) {
  ChildLimits limits;
  limits.cpuSeconds = kestro_config::kMediaLibraryCpuSeconds;
  limits.memoryBytes = kestro_config::kMediaLibraryMemoryBytes;
  limits.wallMilliseconds = kestro_config::kMediaLibraryWallSeconds * 1000;
  limits.resultBytes = kestro_config::kMediaLibraryResultBytes;
  struct Case {
    const char* name;
    const char* fixture;
    bool answersInTime;
  };
  const Case cases[] = {
      {"the library spins", "hostile/hang-flv-h264-a.flv", false},
      {"an answer would come", "avi-xvid-mp3.avi", true},
  };
  const std::string good = FixturePath("mp4-h264-aac.mp4");
  const std::string goodFields = AnalyseInProcess(good).fields.Serialize();
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    const std::string stale = dir.str() + "/skipped" + std::filesystem::path(c.fixture).extension().string();
    std::filesystem::copy_file(FixturePath(c.fixture), stale);
    SharedCount staleAnswers;
    MediaInfoWorker worker(limits, [&](std::string_view path) {
      if (path == stale && c.answersInTime) {
        const std::ifstream open(stale);  // seen open while it waits
        std::this_thread::sleep_for(std::chrono::milliseconds(limits.wallMilliseconds / 2));
      }
      std::string answer = SnapshotOfFile(std::string(path)).Serialize();
      if (path == stale) staleAnswers.Next();
      return answer;
    });
    worker.Prefetch(stale);
    ASSERT_TRUE(WaitUntilAWorkerHasOpen(stale)) << c.name;
    const pid_t staleWorker = worker.WorkerPid();
    // The next file, as the file loop and the container ask for it.
    worker.Prefetch(good);
    const MediaInfoAnalysis analysis = worker.Analyse(good);
    EXPECT_EQ(analysis.status, MediaInfoAnalysis::Status::Analysed) << c.name;
    EXPECT_EQ(analysis.stopLine, "") << c.name;
    EXPECT_TRUE(analysis.fields.Serialize() == goodFields) << c.name;
    EXPECT_NE(worker.WorkerPid(), staleWorker) << c.name;
    EXPECT_EQ(staleAnswers.Value(), 0) << c.name;
  }
}

// A file ends: either its analysis took the prefetched result, and the drop costs no
// call and keeps the worker, or it did not (it changed while it was hashed), and the
// result is dropped, so that the next file at the same path, another one, gets an
// analysis of its own. The work stands in for the library and answers with what the
// file holds.
TEST(MediaInfoWorker, ADroppedRequestServesNoLaterFileOfItsPath) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("x.mp4", "old file");
  SharedCount calls;
  MediaInfoWorker worker(TestLimits(), [&](std::string_view request) {
    calls.Next();
    MediaInfoSnapshot snapshot;
    MediaInfoSnapshot::AddField(snapshot.AddStream(0), "Format", testsupport::ReadFile(std::string(request)));
    return snapshot.Serialize();
  });
  const auto held = [](const MediaInfoAnalysis& analysis) { return analysis.fields.Get(0, 0, "Format"); };

  worker.Prefetch(path);
  EXPECT_EQ(held(worker.Analyse(path)), "old file");
  const pid_t pid = worker.WorkerPid();
  worker.Drop();
  EXPECT_EQ(calls.Value(), 1);
  EXPECT_EQ(worker.WorkerPid(), pid);

  worker.Prefetch(path);
  for (int i = 0; i < 60000 && !worker.Ready(); ++i) usleep(1000);
  ASSERT_TRUE(worker.Ready());  // the old file's analysis has ended
  worker.Drop();
  std::filesystem::rename(dir.Write("new", "new file"), path);
  worker.Prefetch(path);
  EXPECT_EQ(held(worker.Analyse(path)), "new file");
  EXPECT_EQ(calls.Value(), 3);
}

TEST(MediaInfoSnapshot, RoundTripAndDamagedBytes) {
  MediaInfoSnapshot snapshot;
  MediaInfoSnapshot::Stream& general = snapshot.AddStream(0);
  MediaInfoSnapshot::AddField(general, "Format", "AVI");
  MediaInfoSnapshot::AddField(general, "Format", "second value is not kept");
  MediaInfoSnapshot::AddField(general, "Empty", "");
  snapshot.AddStream(2);
  MediaInfoSnapshot::AddField(snapshot.AddStream(2), "Codec", std::string("a\0b", 3));
  EXPECT_EQ(snapshot.Get(0, 0, "Format"), "AVI");
  EXPECT_EQ(snapshot.Get(2, 1, "Codec"), std::string("a\0b", 3));
  EXPECT_EQ(snapshot.Get(2, 2, "Codec"), "");
  EXPECT_EQ(snapshot.Get(7, 0, "Codec"), "");
  EXPECT_EQ(snapshot.Get(-1, 0, "Codec"), "");
  EXPECT_EQ(snapshot.Get(0, -1, "Format"), "");
  EXPECT_EQ(snapshot.StreamCount(2), 2u);
  EXPECT_EQ(snapshot.StreamCount(9), 0u);

  const std::string bytes = snapshot.Serialize();
  std::optional<MediaInfoSnapshot> back = MediaInfoSnapshot::Parse(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Serialize(), bytes);
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(MediaInfoSnapshot::Parse(std::string_view(bytes).substr(0, cut)).has_value()) << cut;
  EXPECT_FALSE(MediaInfoSnapshot::Parse(bytes + "x").has_value());
  std::string huge = bytes;
  huge[4] = '\xff';  // a stream count the bytes cannot hold
  huge[7] = '\x7f';
  EXPECT_FALSE(MediaInfoSnapshot::Parse(huge).has_value());
}

}  // namespace
