// The mp3 mode in the file loop, in this process, on a file whose audio reader fails at
// a chosen place: a file that could not be opened or read whole is logged but gets no
// done or export entry, as a file whose hashing failed, so that a later run takes it
// again; a file with nothing to hash (tags only) is done, as before. A song the media
// library never reached is left to a later run the same way.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "TestSupport.h"
#include "media/MediaInfoAnalysis.h"
#include "platform/FileHandle.h"
#include "platform/Files.h"
#include "platform/WorkerThreads.h"
#include "tests/driver/InProcessRun.h"
#include "tests/driver/ResultSuffix.h"
#include "tests/media/NoMediaLibraryWorker.h"

using testsupport::FixturePath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WithCrLf;

namespace {

const std::string kReadError = "READ ERROR: the file could not be read whole, no hash stored\n";

struct Mp3Run {
  std::string out;
  std::string log;
  std::string done;
  std::string links;
};

// One file through the loop as `kestro -9w -log: -done: -exp:` takes it.
Mp3Run RunMp3Mode(const TempDir& dir, const std::string& path) {
  Mp3Run run;
  run.out = RunFileLoop({"-9w", "-log:" + dir.str() + "/log.txt", "-done:" + dir.str() + "/done.txt",
                         "-exp:" + dir.str() + "/links.txt"},
                        {path});
  run.log = ReadFile(dir.str() + "/log.txt");
  run.done = ReadFile(dir.str() + "/done.txt");
  run.links = ReadFile(dir.str() + "/links.txt");
  return run;
}

}  // namespace

TEST(Mp3ReadError, AFileThatCouldNotBeReadWholeIsNotDone) {
  // Frames from byte 0 to the end, no tag: the walk and the hash read every byte.
  const std::string song = ReadFile(FixturePath("mp3-mono.mp3"));
  std::string tagOnly(128, ' ');
  tagOnly.replace(0, 3, "TAG");
  enum class Fault { None, LoopHandleRead, AudioReaderRead, AudioReaderOpen };
  struct Case {
    const char* name;
    const std::string& content;
    Fault fault;
    int64_t offset;
    int64_t length;
    std::string before;  // what is printed right before the "IGNORED" line
    bool whole;          // and it is all that is printed after the file's header line
    bool done;
  };
  const int64_t end = static_cast<int64_t>(song.size());
  const Case cases[] = {
      {"the audio hash", song, Fault::LoopHandleRead, 4000, 1, " Length: 00:01\n" + kReadError, false, false},
      {"the frame walk", song, Fault::AudioReaderRead, 4000, 1, "Failed to parse file! (tag)\n" + kReadError, false,
       false},
      // Each tag search at the end shows its error; the frames are not walked then.
      {"the tag search", song, Fault::AudioReaderRead, end - 128, INT64_MAX,
       "Can't read from file.\nInput/output error\nFailed to parse file! (tag)\n" + kReadError, false, false},
      // The loop opened the file, the audio reader could not open it (out of
      // descriptors): the song was never looked at.
      {"the audio reader's open", song, Fault::AudioReaderOpen, 0, 0, "Failed to parse file! (tag)\n" + kReadError,
       true, false},
      {"a file of tags only", tagOnly, Fault::None, 0, 0, "Failed to parse file! (tag)\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("song.mp3", c.content);
    if (c.fault == Fault::LoopHandleRead) {
      ASSERT_TRUE(open_file_testing::FailReadsFrom(path, c.offset, c.length));
    }
    if (c.fault == Fault::AudioReaderRead) {
      ASSERT_TRUE(file_handle_testing::FailReadsFrom(path, c.offset, c.length));
    }
    if (c.fault == Fault::AudioReaderOpen) {
      ASSERT_TRUE(file_handle_testing::FailOpensOf(path, EMFILE));
    }
    const Mp3Run run = RunMp3Mode(dir, path);
    open_file_testing::ClearReadFault();
    file_handle_testing::ClearReadFault();
    file_handle_testing::ClearOpenFault();

    const std::string ignored = c.before + "IGNORED: " + path + "\n";
    if (c.whole) {
      EXPECT_EQ(run.out, path + "\n" + ignored);
    } else {
      EXPECT_NE(run.out.find(ignored), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.log, WithCrLf("File: " + path + "\n"));
    EXPECT_EQ(run.done, c.done ? WithCrLf(path + "\n") : "");
    EXPECT_EQ(run.links, c.done ? WithCrLf("ed2k://|file|song.mp3|128||/\n") : "");
  }
}

// The media library never saw the song: no worker could be started for it, the
// worker was handed another file than the one a descriptor name gives here, or a
// descriptor name taken for a plain path named another file in the worker. The
// song's report is the line that says so, in the log too, with no "ostfile" (its
// audio elements are not known); it gets no done or export entry, and the next run,
// in which the library reaches it, takes it whole.
TEST(Mp3ReadError, ASongTheMediaLibraryNeverSawIsNotDone) {
  enum class Way { NoWorker, AnotherFileHandedOver, AnotherFileInTheWorker };
  for (const Way way : {Way::NoWorker, Way::AnotherFileHandedOver, Way::AnotherFileInTheWorker}) {
    SCOPED_TRACE(way == Way::NoWorker                ? "no worker"
                 : way == Way::AnotherFileHandedOver ? "another file handed over"
                                                     : "another file in the worker");
    TempDir dir;
    const std::string path = dir.Write("song.mp3", ReadFile(FixturePath("mp3-ape.mp3")));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string name = way == Way::NoWorker ? path : "/dev/fd/" + std::to_string(fd);
    std::string line = NotStartedLine();
    Mp3Run unreached;
    if (way == Way::NoWorker) {
      ASSERT_TRUE(EndProgramMediaLibraryWorker(path));
      const WorkerThreadMark running;
      unreached = RunMp3Mode(dir, name);
    } else if (way == Way::AnotherFileHandedOver) {
      line = "Analysis stopped: the media library could not open the file that the descriptor names\n";
      media_info_testing::HandOverInstead(dir.Write("copy.mp3", ReadFile(path)));
      unreached = RunMp3Mode(dir, name);
      media_info_testing::HandOverInstead("");
    } else {
      line = "Analysis stopped: the media library could not open the file that the path names\n";
      media_info_testing::TakeAsPlainPath(name);
      unreached = RunMp3Mode(dir, name);
      media_info_testing::TakeAsPlainPath("");
    }
    EXPECT_NE(unreached.out.find(" SHA1  : "), std::string::npos) << unreached.out;  // the song was hashed
    EXPECT_EQ(unreached.out.substr(unreached.out.size() - std::min(unreached.out.size(), line.size())), line);
    EXPECT_EQ(unreached.out.find("<ostfile>"), std::string::npos) << unreached.out;
    EXPECT_EQ(unreached.log, WithCrLf("File: " + name + "\n" + line));
    EXPECT_EQ(unreached.done, "");
    EXPECT_EQ(unreached.links, "");

    const Mp3Run reached = RunMp3Mode(dir, name);
    close(fd);
    EXPECT_NE(reached.out.find(" <channels>1</channels>\n"), std::string::npos) << reached.out;
    EXPECT_NE(reached.out.find(" <song_title><![CDATA[Ape Song]]></song_title>\n"), std::string::npos) << reached.out;
    EXPECT_EQ(reached.out.find("Analysis stopped"), std::string::npos) << reached.out;
    EXPECT_EQ(reached.done, WithCrLf(name + "\n"));
    EXPECT_EQ(reached.links, WithCrLf("ed2k://|file|" + name.substr(name.rfind('/') + 1) + "|8710||/\n"));
  }
}

// The real program, as `ulimit -n 5; kestro -9z -done:done.txt song.mp3` runs it: the
// standard streams, the done file and the loop's handle take the five descriptors, so
// the audio reader's open fails with EMFILE. The song is left to a later run. The
// delete question is asked in the mp3 mode too, but nothing is deleted there, not even
// a song that is done: the delete belongs to the analysis, which the mp3 mode leaves out.
// Five is also a limit the sanitizer build runs under: UBSan probes memory through a
// pipe when it first checks an object's type, and with all five taken that probe fails
// and passes for a bad object; here the audio reader's open is the first call to fail.
TEST(Mp3ReadError, ASongWithNoDescriptorLeftForItsAudioIsNotDone) {
  const std::string question = "Are you sure you want to delete the files after parsing? (y/n) ";
  for (const int limit : {0, 5}) {  // 0: the limit of the tests' own process
    SCOPED_TRACE("descriptor limit " + std::to_string(limit));
    TempDir dir;
    const std::string path = dir.Write("song.mp3", ReadFile(FixturePath("mp3-mono.mp3")));
    testsupport::RunRequest request;
    request.args = {"-9z", "-done:done.txt", path};
    request.cwd = dir.str();
    request.input = "y\n";
    request.openFileLimit = limit;
    const testsupport::RunResult result = testsupport::RunKestro(request);
    const std::string& out = result.out;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(out.substr(0, question.size() + path.size() + 1), question + path + "\n");
    EXPECT_EQ(testsupport::LastLine(out), "OK" + ResultSuffix().substr(0, ResultSuffix().size() - 1));
    const std::string done = ReadFile(dir.str() + "/done.txt");
    if (limit == 0) {
      EXPECT_NE(out.find(" SHA1  : "), std::string::npos) << out;
      EXPECT_NE(out.find("<ostfile>\n"), std::string::npos) << out;
      EXPECT_EQ(done, WithCrLf(path + "\n"));
    } else {
      EXPECT_NE(out.find("\nFailed to parse file! (tag)\n" + kReadError + "IGNORED: " + path + "\nOK "),
                std::string::npos)
          << out;
      EXPECT_EQ(done, "");
    }
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}
