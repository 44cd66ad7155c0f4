// The real binary used as Linux users use it: output into a pipe that closes early,
// standard streams closed at the start, an empty variable as the path, names with
// '|', line breaks and bytes that are not UTF-8, a file that shrinks while it is
// hashed, devices as run files, and the XML reports of every fixture, damaged copies
// included.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "KestroConfig.h"
#include "TestSupport.h"
#include "tests/driver/ResultSuffix.h"

using testsupport::ReadFile;
using testsupport::Rhash;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;
using testsupport::WithCrLf;
using testsupport::IsUtf8File;

namespace fs = std::filesystem;

namespace {

// What every hashed file prints once its hashing is done (the progress line is wiped).
const std::string kClosing = "\r" + std::string(42, ' ') + "\r";
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

using testsupport::FixturePath;

RunRequest Request(std::vector<std::string> args, const TempDir& dir, std::string input = "") {
  RunRequest request;
  request.args = std::move(args);
  request.cwd = dir.str();
  request.input = std::move(input);
  return request;
}

// The real run files of one run, read back.
struct RunFiles {
  std::string log, done, links;
};

RunFiles ReadRunFiles(const TempDir& dir) {
  return {ReadFile(dir.str() + "/run.log"), ReadFile(dir.str() + "/done.txt"), ReadFile(dir.str() + "/links.txt")};
}

const std::vector<std::string> kRunFileWords = {"-log:run.log", "-done:done.txt", "-exp:links.txt"};

std::vector<std::string> Args(std::vector<std::string> first, const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Events on one file. The watch is on the file itself, so it stays with it when another
// file is renamed over its path.
class FileEvents {
 public:
  FileEvents(const std::string& path, uint32_t mask) : fd_(inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), mask), 0) << path;
  }
  ~FileEvents() { close(fd_); }
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  // Waits for an event of the mask (earlier ones of other kinds pass); false when none
  // comes within a minute.
  bool WaitFor(uint32_t mask) {
    for (;;) {
      while (offset_ < length_) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer_ + offset_);
        offset_ += sizeof(inotify_event) + event->len;
        if ((event->mask & mask) != 0) return true;
      }
      struct pollfd ready {fd_, POLLIN, 0};
      if (poll(&ready, 1, 60000) != 1) return false;
      const ssize_t n = read(fd_, buffer_, sizeof buffer_);
      if (n <= 0) return false;
      length_ = static_cast<size_t>(n);
      offset_ = 0;
    }
  }

 private:
  int fd_;
  alignas(inotify_event) char buffer_[4096];
  size_t offset_ = 0;
  size_t length_ = 0;
};

}  // namespace

TEST(LinuxUse, AClosedOutputPipeEndsNothing) {
  // Two media files (deleted with letter z once their entries are written) and one
  // that is not media (kept). The same files at the same paths once more with an
  // open console give the reference run files.
  auto makeFiles = [](const TempDir& dir) {
    const std::string avi = ReadFile(FixturePath("avi-xvid-mp3.avi"));
    dir.Write("media/a.avi", avi);
    dir.Write("media/b.avi", ReadFile(FixturePath("mp4-h264-aac.mp4")));
    dir.Write("media/c.avi", ReadFile(FixturePath("random.bin")));
  };
  TempDir dir;
  const auto args = Args({"-1wz"}, kRunFileWords);
  makeFiles(dir);
  RunRequest request = Request(Args(args, {"media"}), dir, "y\n");
  request.outputClosed = true;
  const auto closed = RunKestro(request);
  EXPECT_FALSE(closed.timedOut);
  EXPECT_EQ(closed.exitCode, 0);  // not 141: SIGPIPE ends nothing
  const RunFiles written = ReadRunFiles(dir);
  EXPECT_FALSE(fs::exists(dir.path() / "media/a.avi"));
  EXPECT_FALSE(fs::exists(dir.path() / "media/b.avi"));
  EXPECT_TRUE(fs::exists(dir.path() / "media/c.avi"));

  for (const char* name : {"run.log", "done.txt", "links.txt"}) fs::remove(dir.path() / name);
  makeFiles(dir);
  const auto open = RunKestro(Request(Args(args, {"media"}), dir, "y\n"));
  EXPECT_EQ(testsupport::LastLine(open.out) + "\n", "OK" + ResultSuffix());
  const RunFiles reference = ReadRunFiles(dir);
  EXPECT_EQ(written.log, reference.log);
  EXPECT_EQ(written.done, reference.done);
  EXPECT_EQ(written.links, reference.links);
  // Every file has its entries.
  const std::string media = dir.str() + "/media/";
  EXPECT_EQ(written.done, WithCrLf(media + "a.avi\n" + media + "b.avi\n" + media + "c.avi\n"));
  for (const char* name : {"a.avi", "b.avi", "c.avi"})
    EXPECT_NE(written.log.find("File: " + media + name + "\r\n"), std::string::npos) << name;
  EXPECT_EQ(std::count(written.links.begin(), written.links.end(), '\n'), 3);
}

// Cron jobs, service managers and scripts start the program with standard streams
// closed (`kestro ... <&- >&-`, `2>&-`). Its first files then must not take their
// numbers: the run files are byte for byte those of a run with all three open, so no
// console text went into them and every file's report is whole.
TEST(LinuxUse, AClosedStandardStreamChangesNoRunFile) {
  TempDir media;
  std::vector<std::string> files;
  for (const auto& [name, fixture] : {std::pair{"a.avi", "avi-xvid-mp3.avi"}, std::pair{"b.avi", "avi-divx-mp3vbr.avi"},
                                      std::pair{"g.mp4", "mp4-h264-aac.mp4"}})
    files.push_back(media.Write(name, ReadFile(FixturePath(fixture))));
  const auto args = Args(Args({"-w"}, kRunFileWords), files);
  auto runFilesOf = [&](const std::vector<int>& closed) {
    TempDir dir;
    RunRequest request = Request(args, dir);
    request.closedStreams = closed;
    const auto result = RunKestro(request);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    return ReadRunFiles(dir);
  };

  const RunFiles reference = runFilesOf({});
  EXPECT_EQ(reference.done, WithCrLf(files[0] + "\n" + files[1] + "\n" + files[2] + "\n"));
  EXPECT_EQ(std::count(reference.links.begin(), reference.links.end(), '\n'), 3);
  for (const std::string& file : files) EXPECT_NE(reference.log.find("File: " + file + "\r\n"), std::string::npos);
  EXPECT_EQ(reference.log.find("Analysis stopped"), std::string::npos) << reference.log;

  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{0}, {1}, {2}, {0, 1}, {0, 1, 2}}) {
    std::string names;
    for (const int fd : closed) names += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + names);
    const RunFiles written = runFilesOf(closed);
    EXPECT_EQ(written.log, reference.log);
    EXPECT_EQ(written.done, reference.done);
    EXPECT_EQ(written.links, reference.links);
  }
}

// A watching run started with standard streams closed. Its own closed streams are
// /dev/null, so nothing the console prints can reach the socket to the media
// library's worker, and the worker, which keeps the program's standard error for
// its whole life, holds no file of the run once the report is out (a deleted file's
// space is freed). Where standard output is closed the report cannot be seen, and
// the worker may still be reading the file: only the program's streams are checked.
TEST(LinuxUse, AWatchingRunStartedWithAClosedStreamLendsNoFileToTheWorker) {
  struct Case {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> runFileWords;
  };
  // Left closed, descriptor 2 would be the log, or the media file the loop held open
  // when the worker was forked; descriptors 0 and 1 the media file and the socket.
  for (const Case& c : {Case{"stderr, with a log", {2}, {"-log:run.log"}}, Case{"stderr, no run files", {2}, {}},
                        Case{"stdin and stdout, no run files", {0, 1}, {}}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string run = dir.str() + "/run";
    std::filesystem::create_directories(run + "/watched");
    std::filesystem::copy_file(FixturePath("avi-xvid-mp3.avi"), run + "/watched/a.avi");
    RunRequest request;
    request.args = Args(Args({"-w", "-ms:100"}, c.runFileWords), {run + "/watched"});
    request.cwd = run;
    request.closedStreams = c.closed;
    const std::string out = dir.str() + "/out.txt";
    const pid_t pid = testsupport::Start(testsupport::KestroPath(), request, out);

    const bool reportSeen = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
    std::vector<pid_t> workers;
    for (int i = 0; i < 60000 && workers.empty(); ++i) {
      if (!reportSeen || ReadFile(out).find(" Duration: ") != std::string::npos)
        workers = testsupport::LiveChildren(pid);
      if (workers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::map<int, std::string> own = testsupport::Descriptors(pid);
    const std::map<int, std::string> worker =
        workers.size() == 1 ? testsupport::Descriptors(workers[0]) : std::map<int, std::string>{};
    testsupport::Stop(pid);
    ASSERT_EQ(workers.size(), 1u) << ReadFile(out);
    for (const int fd : c.closed) EXPECT_EQ(own[fd], "/dev/null") << fd;
    if (!reportSeen) continue;
    for (const auto& [fd, name] : worker) EXPECT_NE(name.rfind(run + "/", 0), 0u) << fd << " " << name;
  }
}

TEST(LinuxUse, AnEmptyPathIsNeitherTheRootNorTheWorkingFolder) {
  TempDir dir;
  const std::string a = dir.Write("a.avi", "not media, but listed from a folder");
  EXPECT_EQ(RunKestro(Request({"-h0w", ""}, dir)).out, "No files found." + ResultSuffix());
  // Next to a real path it adds nothing.
  EXPECT_EQ(RunKestro(Request({"-h0w", "", "a.avi"}, dir)).out,
            a + "\n" + kClosing + Rhash(" Hash:\n  crc : %c\n", a) + "OK" + ResultSuffix());

  // Read as "/", "" would list the root's own files: take an extension found there.
  std::string extension;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/", ec)) {
    const std::string name = entry.path().filename().string();
    const size_t dot = name.rfind('.');
    if (entry.is_regular_file(ec) && dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
      extension = name.substr(dot + 1);
      break;
    }
  }
  if (extension.empty()) GTEST_SKIP() << "no file with an extension in /";
  RunRequest request = Request({"-h0wc", "-ext:" + extension, ""}, dir);
  request.timeoutMs = 20000;
  EXPECT_EQ(RunKestro(request).out, "No files found." + ResultSuffix()) << extension;
}

TEST(LinuxUse, NamesCannotBreakLinesLinksOrRunFiles) {
  TempDir dir;
  struct Name {
    std::string raw;     // the bytes on disk
    std::string link;    // as the ed2k link carries it
    std::string shown;   // on the console and in the log
    bool done;           // written to the done file (no line break in it)
    bool asRhash = true;  // rhash's link names it the same way
  };
  const std::string r = kReplacement;
  // In the order of their UTF-16 units, as the file loop sorts them.
  const std::vector<Name> names = {
      {"a|b.mkv", "a%7cb.mkv", "a|b.mkv", true},
      {"bad\xFF\xC3name.mkv", "bad%ff%c3name.mkv", "bad" + r + r + "name.mkv", true},
      {"cr\rname.mkv", "cr%0dname.mkv", "cr" + r + "name.mkv", false},
      {"ctl\x01\x7F.mkv", "ctl%01%7f.mkv", "ctl" + r + r + ".mkv", true},
      {"nl\nname.mkv", "nl%0aname.mkv", "nl" + r + "name.mkv", false},
      // Valid UTF-8 stays as it is, in the link too.
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv",
       true, false},
  };
  std::string expectedOut, expectedLog, expectedDone, expectedLinks;
  for (size_t i = 0; i < names.size(); ++i) {
    const Name& n = names[i];
    const std::string path = dir.Write("media/" + n.raw, std::string(1000 + i, static_cast<char>('a' + i)));
    const std::string link = "ed2k://|file|" + n.link + "|" + std::to_string(1000 + i) + "|" + Rhash("%e", path) + "|/";
    if (n.asRhash) {
      // rhash encodes more (every non-ASCII byte too); for these names the rules meet.
      const std::string theirs = Rhash("%l", path);
      const size_t start = std::string("ed2k://|file|").size();
      EXPECT_EQ(theirs.substr(start, theirs.find('|', start) - start), n.link);
    }
    const std::string shown = dir.str() + "/media/" + n.shown;
    const std::string report = " Hash:\n  " + link + "\n";
    expectedOut += "File number " + std::to_string(i + 1) + " of 6: " + shown + "\n" + kClosing + report;
    expectedLog += "File: " + shown + "\n" + report;
    if (n.done) expectedDone += path + "\n";
    expectedLinks += link + "\n";
  }
  const auto result = RunKestro(Request(Args({"-hew"}, Args(kRunFileWords, {"media"})), dir));
  EXPECT_EQ(result.out, expectedOut + "OK" + ResultSuffix());
  const RunFiles files = ReadRunFiles(dir);
  EXPECT_EQ(files.log, WithCrLf(expectedLog));
  EXPECT_EQ(files.done, WithCrLf(expectedDone));
  EXPECT_EQ(files.links, WithCrLf(expectedLinks));
  EXPECT_TRUE(IsUtf8File(dir.str() + "/run.log"));

  // The list line ends in the path, shown the same way. (A name that is not UTF-8
  // cannot be handed to the media library, so this one is.)
  const std::string avi = ReadFile(FixturePath("avi-xvid-mp3.avi"));
  const std::string plain = dir.Write("list/plain.avi", avi);
  const std::string odd = dir.Write("list/li|st\n\x01.avi", avi);
  const std::string plainOut = RunKestro(Request({"-lw", plain}, dir)).out;
  std::string expected = plainOut;
  const std::string tail = "\t" + plain + "\n";
  ASSERT_NE(expected.find(tail), std::string::npos) << plainOut;
  expected.replace(expected.find(tail), tail.size(), "\t" + dir.str() + "/list/li|st" + r + r + ".avi\n");
  EXPECT_EQ(RunKestro(Request({"-lw", odd}, dir)).out, expected);
}

TEST(LinuxUse, AFileThatShrinksWhileHashedIsNotDone) {
  const std::string avi = ReadFile(FixturePath("avi-xvid-mp3.avi"));
  // One ring on the calling thread, one with the reading and hashing threads.
  for (const char* ring : {"-bsize:128:1", "-bsize:128:8"}) {
    SCOPED_TRACE(ring);
    TempDir dir;
    // A real media file with a long sparse tail; the tail goes while it is hashed.
    const std::string path = dir.Write("s.avi", avi);
    fs::resize_file(path, uintmax_t{4} << 30);
    const std::string out = dir.str() + "/out.txt";
    const pid_t pid = testsupport::Start(testsupport::KestroPath(),
                                         Request(Args({"-1z", ring}, Args(kRunFileWords, {path})), dir, "y\n"), out);
    // The first progress line shows the hashing under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(out).find("\rH ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The program is stopped while the file shrinks. A truncation holds the file open
    // for writing until it is over, also after the new size shows, and a file open
    // for writing is one the program must not open (it is being written): running on,
    // the program could see the end of the file and then find it held by a writer.
    kill(-pid, SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the hashing ended before the file shrank";
    fs::resize_file(path, avi.size());
    kill(-pid, SIGCONT);
    EXPECT_EQ(testsupport::WaitForExit(pid, 120000), 0);

    const std::string console = ReadFile(out);
    EXPECT_NE(console.find(kClosing + "READ ERROR: the file could not be read whole, no hash stored\n" +
                           "Skipped, the file changed while it was read: " + path + "\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(testsupport::LastLine(console) + "\n", "OK" + ResultSuffix());
    // The file changed under the hashing: neither analysed nor logged, done, exported
    // or deleted.
    const RunFiles files = ReadRunFiles(dir);
    EXPECT_EQ(files.log, "");
    EXPECT_EQ(files.done, "");
    EXPECT_EQ(files.links, "");
    EXPECT_TRUE(fs::exists(path));
  }
}

// The report and the entries of a file pair its size and hashes with the analysis of
// what its path names. When another file is renamed over the path or the file is
// written while it is hashed (also when its size and time are put back), or the path
// is replaced while the file is analysed, that pair would describe two files: the file
// is skipped with one line, and nothing of it is printed, logged, done, exported or
// deleted. The files before and after it are not touched.
TEST(LinuxUse, AFileChangedWhileReadIsNotRecorded) {
  const std::string avi = ReadFile(FixturePath("avi-xvid-mp3.avi"));
  const std::string mp4 = ReadFile(FixturePath("mp4-h264-aac.mp4"));
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  TempDir dir;
  // The list is taken in the order of the names.
  const std::string good = dir.str() + "/a.avi";
  const std::string changing = dir.str() + "/b.avi";
  const std::string other = dir.str() + "/new.avi";
  const std::vector<std::string> args = Args({"-1wz"}, kRunFileWords);

  // The good file alone gives the reference (letter z removes it once it is done).
  dir.Write("a.avi", avi);
  const std::string alone = RunKestro(Request(Args(args, {good}), dir, "y\n")).out;
  const RunFiles reference = ReadRunFiles(dir);
  ASSERT_NE(reference.done, "");
  const size_t header = alone.find(good + "\n");
  ASSERT_NE(header, std::string::npos) << alone;
  const std::string question = alone.substr(0, header);
  const size_t resultLine = alone.rfind('\n', alone.size() - 2) + 1;
  const std::string goodPart = alone.substr(header, resultLine - header);
  const std::string expected = question + "File number 1 of 2: " + goodPart + "File number 2 of 2: " + changing +
                               "\n" + kClosing + "Skipped, the file changed while it was read: " + changing +
                               "\nOK" + ResultSuffix();

  // Were the changed file analysed, its analysis would say so on the console: the
  // library's worker and the walk read whatever is there now, and an EBML head on
  // something else prints "Not Matroska".
  const std::string ebml = "\x1A\x45\xDF\xA3";
  struct Case {
    const char* name;
    std::string renamedOver;  // the new file's bytes; none: the file is written in place
    bool analysed;            // changed while analysed (after its hashing)
    bool timeSetBack = false;  // written with its size and modification time kept, as cp -p leaves it
  };
  const Case cases[] = {
      {"renamed over while hashed", ebml + "and nothing of Matroska after its first four bytes", false},
      {"written while hashed", "", false},
      {"written while hashed, its time set back", "", false, true},
      // An mp4 file goes to the library's worker as the file it replaces does, so the
      // stopped worker holds up the analysis whichever of the two it finds.
      {"renamed over while analysed", mp4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"run.log", "done.txt", "links.txt"}) fs::remove(dir.path() / name);
    dir.Write("a.avi", avi);
    // Hashing it takes long enough for the change to land while it runs.
    dir.Write("b.avi", avi);
    fs::resize_file(changing, uintmax_t{64} << 20);
    fs::last_write_time(changing, past);  // a write is seen whatever the clock's step
    if (!c.renamedOver.empty()) dir.Write("new.avi", c.renamedOver);

    FileEvents events(changing, IN_ACCESS | IN_CLOSE_NOWRITE);
    const std::string out = dir.str() + "/out.txt";
    const pid_t pid = testsupport::Start(testsupport::KestroPath(), Request(Args(args, {good, changing}), dir, "y\n"),
                                         out);
    // The first reads of the changing file are its hashing: by then the good file is
    // done and the library's worker idle. Stopped, the worker holds up the analysis
    // until the change has landed.
    ASSERT_TRUE(events.WaitFor(IN_ACCESS)) << ReadFile(out);
    pid_t worker = -1;
    if (c.analysed) {
      const std::vector<pid_t> workers = testsupport::LiveChildren(pid);
      ASSERT_EQ(workers.size(), 1u);
      worker = workers[0];
      ASSERT_EQ(kill(worker, SIGSTOP), 0);
      // The file is closed once it is hashed and found unchanged.
      EXPECT_TRUE(events.WaitFor(IN_CLOSE_NOWRITE)) << ReadFile(out);
    }
    if (c.timeSetBack) {
      // Stopped, the program cannot finish the hashing between the write and the time
      // set back: all it can see is a file whose size and time are as they were.
      kill(-pid, SIGSTOP);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status));
    }
    if (c.renamedOver.empty()) {
      const int fd = open(changing.c_str(), O_WRONLY);
      EXPECT_EQ(pwrite(fd, ebml.data(), ebml.size(), 0), static_cast<ssize_t>(ebml.size()));
      close(fd);
      if (c.timeSetBack) {
        fs::last_write_time(changing, past);
        kill(-pid, SIGCONT);
      }
    } else {
      fs::rename(other, changing);
    }
    if (worker > 0) kill(worker, SIGCONT);
    EXPECT_EQ(testsupport::WaitForExit(pid, 120000), 0);

    EXPECT_EQ(ReadFile(out), expected);
    const RunFiles files = ReadRunFiles(dir);
    EXPECT_EQ(files.log, reference.log);
    EXPECT_EQ(files.done, reference.done);
    EXPECT_EQ(files.links, reference.links);
    EXPECT_FALSE(fs::exists(good));
    ASSERT_TRUE(fs::exists(changing));  // not deleted
  }
}

TEST(LinuxUse, TheDoneFileIsAFileOnDiskOfBoundedSize) {
  TempDir dir;
  const std::string a = dir.Write("media/a.avi", "listed unless the done file names it");
  RunRequest device = Request({"-h0w", "-done:/dev/zero", a}, dir);
  device.timeoutMs = 20000;
  const auto zero = RunKestro(device);
  EXPECT_FALSE(zero.timedOut);
  EXPECT_EQ(zero.out, "The \"done\" file is not a regular file." + ResultSuffix());

  // At the limit it is read (the walk skips what it names); one byte more stops the run.
  const std::string done = dir.Write("done.txt", a + "\n");
  fs::resize_file(done, kestro_config::kMaxDoneFileBytes);
  const std::string folder = dir.str() + "/media";
  EXPECT_EQ(RunKestro(Request({"-h0w", "-done:done.txt", folder}, dir)).out, "No files found." + ResultSuffix());
  fs::resize_file(done, kestro_config::kMaxDoneFileBytes + 1);
  EXPECT_EQ(RunKestro(Request({"-h0w", "-done:done.txt", folder}, dir)).out,
            "The \"done\" file is larger than 64 MiB." + ResultSuffix());
  EXPECT_EQ(fs::file_size(done), static_cast<uintmax_t>(kestro_config::kMaxDoneFileBytes + 1));
}

TEST(LinuxUse, EveryXmlReportOfEveryFixtureIsWellFormed) {
  TempDir dir;
  // Every fixture whole and cut (half, and only its first kilobyte).
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(std::string(KESTRO_TEST_DATA) + "/fixtures")) {
    const std::string name = entry.path().filename().string();
    if (name == "make-fixtures.sh") continue;
    const std::string bytes = ReadFile(entry.path().string());
    files.push_back(dir.Write("whole/" + name, bytes));
    files.push_back(dir.Write("half/" + name, bytes.substr(0, bytes.size() / 2)));
    files.push_back(dir.Write("head/" + name, bytes.substr(0, 1024)));
  }
  ASSERT_GE(files.size(), 45u);
  const std::string count = std::to_string(files.size());
  for (const char* letters : {"-yw", "-xw"}) {
    SCOPED_TRACE(letters);
    RunRequest request = Request(Args({letters}, files), dir);
    request.timeoutMs = 300000;
    const std::string out = RunKestro(request).out;
    // Each file's part runs from its header line to the next header, the last one to
    // the result line.
    ASSERT_GT(out.size(), 2u);
    const size_t resultLine = out.rfind('\n', out.size() - 2) + 1;
    // Each document goes into a file of its own, and xmllint reads them all at once.
    std::vector<std::string> documents;
    int lameReports = 0;
    for (const std::string& file : files) {
      const std::string head = " of " + count + ": " + file + "\n";
      const size_t at = out.find(head);
      ASSERT_NE(at, std::string::npos) << head;
      const size_t start = at + head.size();
      const size_t next = out.find("File number ", start);
      const std::string report = out.substr(start, (next == std::string::npos ? resultLine : next) - start);
      if (report.rfind("<", 0) != 0) continue;  // not media: the error line
      // The library's encoder text of this one holds control bytes (see make-fixtures.sh).
      if (file == dir.str() + "/whole/mp3-lame-short-tag.mp3" && std::string(letters) == "-yw") {
        EXPECT_NE(report.find("<lib>LAMEh" + kReplacement + ")p"), std::string::npos) << report;
        ++lameReports;
      }
      documents.push_back(dir.Write("xml/" + std::to_string(documents.size()) + letters + ".xml", report));
    }
    RunRequest lint;
    lint.args = Args({"--noout"}, documents);
    const auto verdict = testsupport::Run("/usr/bin/xmllint", lint);
    EXPECT_EQ(verdict.exitCode, 0);
    EXPECT_EQ(verdict.err, "");
    EXPECT_GE(documents.size(), 30u) << out;
    EXPECT_EQ(lameReports, std::string(letters) == "-yw" ? 1 : 0);
  }
}
