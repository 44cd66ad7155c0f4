// Files named by one of kestro's own descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N and links to them): the media library's worker, which holds none of
// them, is handed the descriptor, so that such a file gets the report and entries its
// own path gets; one whose descriptor cannot be handed over as that file is reported
// as not analysed, with no done or export entry; a pipe is refused as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "media/MediaInfoAnalysis.h"
#include "tests/driver/InProcessRun.h"
#include "tests/driver/ResultSuffix.h"

using testsupport::FixturePath;
using testsupport::ReadFile;
using testsupport::Replaced;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;

namespace fs = std::filesystem;

namespace {

const std::string kNotAnalysed =
    "Analysis stopped: the media library could not open the file that the descriptor names\n";
// The hashing's progress line, cleared, and the hash lines of avi-xvid-mp3.avi.
const std::string kHashed = "\r" + std::string(42, ' ') + "\r";
const std::string kHashLines = " Hash:\n  ed2k: 5fed06eae60c0d01f0abc303bdf1730f\n";

// What one run printed and wrote.
struct RunOutput {
  std::string out, log, done, links;
};

RunOutput RunOn(const std::string& name, const std::map<int, int>& descriptors) {
  TempDir dir;
  RunRequest request;
  request.args = {"-w", "-log:run.log", "-done:done.txt", "-exp:links.txt", name};
  request.cwd = dir.str();
  request.descriptors = descriptors;
  const auto result = RunKestro(request);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  return {result.out, ReadFile(dir.str() + "/run.log"), ReadFile(dir.str() + "/done.txt"),
          ReadFile(dir.str() + "/links.txt")};
}

std::string NamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// Each run on a descriptor name prints and writes what the run on the file's own path
// does, byte for byte, but for the name: the media library judges the file by its own
// name, so a format it knows by the extension alone is analysed, and the system's mark
// of a file removed while it was open is no part of that name, whether or not another
// link still holds the file; a name of the file's own that ends like the mark stays.
TEST(DescriptorName, AFileNamedByADescriptorIsAnalysedAsItsOwnPathIs) {
  enum class Path { Kept, Removed, OtherLinkKept };
  struct Case {
    const char* name;     // the path argument
    const char* fixture;  // the file the descriptor is open on
    const char* file;     // the file's own name
    int descriptor;       // its number in kestro
    Path path;            // what became of the path the descriptor was opened by
    int64_t modified = 0; // the modification time to give the file (Unix seconds), or 0
  };
  // Anyone may date a file past 2262, where nanoseconds since 1970 overflow 64 bits.
  constexpr int64_t k2300 = 10413792000;
  const Case cases[] = {
      {"/dev/stdin", "avi-xvid-mp3.avi", "a.avi", 0, Path::Kept},
      {"/dev/fd/0", "avi-xvid-mp3.avi", "a.avi", 0, Path::Kept},
      {"/proc/self/fd/0", "avi-xvid-mp3.avi", "a.avi", 0, Path::Kept},
      {"/dev/stdin", "mp4-h264-aac.mp4", "g.mp4", 0, Path::Kept},
      {"/dev/fd/3", "avi-xvid-mp3.avi", "a.avi", 3, Path::Kept},
      // The APE tag's fields are read here by the name the library gives the file.
      {"/dev/stdin", "mp3-ape.mp3", "t.mp3", 0, Path::Kept},
      {"link", "avi-divx-mp3vbr.avi", "b.avi", 0, Path::Kept},
      {"/dev/fd/3", "avi-xvid-mp3.avi", "a.avi", 3, Path::Removed},
      {"/dev/fd/3", "avi-xvid-mp3.avi", "a.avi", 3, Path::OtherLinkKept},
      {"/dev/stdin", "mp3-ape.mp3", "t.mp3", 0, Path::OtherLinkKept},
      {"/dev/stdin", "exr-one-frame.exr", "e.exr", 0, Path::Kept},
      {"/dev/fd/3", "avi-xvid-mp3.avi", "a.avi (deleted)", 3, Path::Kept},
      {"/dev/stdin", "avi-xvid-mp3.avi", "a.avi", 0, Path::Kept, k2300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.file + (c.path == Path::OtherLinkKept ? ", another link kept" : ""));
    TempDir media;
    const std::string opened = media.Write(c.file, ReadFile(FixturePath(c.fixture)));
    // The run by a path of the file's own: the other link's, when it is the one kept.
    std::string path = opened;
    if (c.path == Path::OtherLinkKept) {
      path = media.str() + "/other-" + c.file;
      ASSERT_EQ(link(opened.c_str(), path.c_str()), 0);
    }
    if (c.modified != 0) {
      const struct timespec times[2] = {{c.modified, 0}, {c.modified, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, opened.c_str(), times, 0), 0);
    }
    const RunOutput own = RunOn(path, {});
    // Not two runs that fail alike.
    EXPECT_NE(own.out.find(" Duration: "), std::string::npos) << own.out;
    EXPECT_EQ(own.out.find("ERROR"), std::string::npos) << own.out;
    EXPECT_EQ(own.out.find("Analysis stopped"), std::string::npos) << own.out;

    std::string name = c.name;
    if (name == "link") {
      name = media.str() + "/link";
      fs::create_symlink("/dev/stdin", name);
    }
    const int fd = open(opened.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (c.path != Path::Kept) {
      ASSERT_EQ(unlink(opened.c_str()), 0);
    }
    const RunOutput named = RunOn(name, {{c.descriptor, fd}});
    close(fd);
    EXPECT_EQ(named.out, Replaced(own.out, path, name));
    EXPECT_EQ(named.log, Replaced(own.log, path, name));
    EXPECT_EQ(named.done, Replaced(own.done, path, name));
    EXPECT_EQ(named.links, Replaced(own.links, "|file|" + NamePart(path) + "|", "|file|" + NamePart(name) + "|"));
    EXPECT_NE(named.done, "");
  }
}

// A file whose own name the system cannot give (its path is longer than 4,096 bytes)
// cannot be shown to the media library as it would be by that name: it is not
// analysed, and gets no done or export entry, as a file the library never saw.
TEST(DescriptorName, AFileWithoutANameIsNotAnalysedNorRecorded) {
  TempDir media;
  const testsupport::LongPathFile deep(media.str(), "a.avi", ReadFile(FixturePath("avi-xvid-mp3.avi")));
  ASSERT_GE(deep.descriptor(), 0);
  ASSERT_GT(deep.pathLength(), 4096u);
  const RunOutput named = RunOn("/dev/fd/3", {{3, deep.descriptor()}});
  EXPECT_EQ(named.out, "/dev/fd/3\n" + kHashed + kHashLines + kNotAnalysed + "OK" + ResultSuffix());
  EXPECT_EQ(named.log, testsupport::WithCrLf("File: /dev/fd/3\n" + kHashLines + kNotAnalysed));
  EXPECT_EQ(named.done, "");
  EXPECT_EQ(named.links, "");
}

// Neither a pipe (`cat a.avi | kestro /dev/stdin`) nor a FIFO (`< fifo`) is a file
// that can be read twice: refused as before, with no entry.
TEST(DescriptorName, APipeIsRefused) {
  TempDir media;
  const std::string fifo = media.str() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fifoEnd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // never waits for a writer
  ASSERT_GE(fifoEnd, 0);
  const std::string avi = ReadFile(FixturePath("avi-xvid-mp3.avi"));
  ASSERT_EQ(write(fifoEnd, avi.data(), 4096), 4096);
  for (const bool isFifo : {false, true}) {
    SCOPED_TRACE(isFifo ? "fifo" : "pipe");
    TempDir dir;
    RunRequest request;
    request.args = {"-w", "-log:run.log", "-done:done.txt", "-exp:links.txt", "/dev/stdin"};
    request.cwd = dir.str();
    if (isFifo)
      request.descriptors = {{0, fifoEnd}};
    else
      request.input = avi;
    const auto result = RunKestro(request);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "/dev/stdin\nFile not found or locked: /dev/stdin\nOK" + ResultSuffix());
    EXPECT_EQ(ReadFile(dir.str() + "/run.log"), "");
    EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), "");
    EXPECT_EQ(ReadFile(dir.str() + "/links.txt"), "");
  }
  close(fifoEnd);
}

// The worker finds another file than the one the name gives here (it is handed a copy
// of the file at another path): the file is reported as not analysed, in the report
// and the log, and gets no done or export entry, so that a later run takes it again.
// The file after it, at its own path, is analysed and recorded.
TEST(DescriptorName, AFileTheWorkerCannotReachAsItIsIsNotAnalysedNorRecorded) {
  TempDir dir;
  const std::string path = dir.Write("a.avi", ReadFile(FixturePath("avi-xvid-mp3.avi")));
  const std::string copy = dir.Write("copy.avi", ReadFile(path));
  const std::string other = dir.Write("g.mp4", ReadFile(FixturePath("mp4-h264-aac.mp4")));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string name = "/dev/fd/" + std::to_string(fd);

  media_info_testing::HandOverInstead(copy);
  const std::string out = RunFileLoop({"-1w", "-bsize:1024:1", "-log:" + dir.str() + "/log.txt",
                                       "-done:" + dir.str() + "/done.txt", "-exp:" + dir.str() + "/links.txt"},
                                      {name, other});
  media_info_testing::HandOverInstead("");
  close(fd);

  EXPECT_EQ(out.substr(0, out.find("File number 2 of 2: ")),
            "File number 1 of 2: " + name + "\n" + kHashed + kHashLines + kNotAnalysed);
  const std::string log = ReadFile(dir.str() + "/log.txt");
  EXPECT_EQ(log.substr(0, log.find("File: " + other)),
            testsupport::WithCrLf("File: " + name + "\n" + kHashLines + kNotAnalysed));
  EXPECT_NE(out.find(" Duration: "), std::string::npos) << out;  // the second file's report
  EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), testsupport::WithCrLf(other + "\n"));
  const std::string links = ReadFile(dir.str() + "/links.txt");
  EXPECT_EQ(links.rfind("ed2k://|file|g.mp4|", 0), 0u) << links;
  EXPECT_EQ(std::count(links.begin(), links.end(), '\n'), 1) << links;
}

// A descriptor name that the program takes for a plain path (as it would a spelling
// it does not know) names the worker's own descriptor there, another file or none: the
// worker finds that the path does not give it the file opened here, and the file is
// reported as not analysed, with no done or export entry, rather than as not media.
TEST(DescriptorName, ANameThatMeansAnotherFileInTheWorkerIsNotAnalysedNorRecorded) {
  TempDir dir;
  const std::string path = dir.Write("a.avi", ReadFile(FixturePath("avi-xvid-mp3.avi")));
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string name = "/dev/fd/" + std::to_string(fd);
  media_info_testing::TakeAsPlainPath(name);
  const std::string out = RunFileLoop({"-w", "-log:" + dir.str() + "/log.txt", "-done:" + dir.str() + "/done.txt",
                                       "-exp:" + dir.str() + "/links.txt"},
                                      {name});
  media_info_testing::TakeAsPlainPath("");
  close(fd);
  const std::string line = "Analysis stopped: the media library could not open the file that the path names\n";
  EXPECT_EQ(out, name + "\n" + kHashed + kHashLines + line);
  EXPECT_EQ(ReadFile(dir.str() + "/log.txt"), testsupport::WithCrLf("File: " + name + "\n" + kHashLines + line));
  EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), "");
  EXPECT_EQ(ReadFile(dir.str() + "/links.txt"), "");
}
