// The mp3 mode in the file loop, in this process, on a file whose reads fail at a
// chosen place: a file that could not be read whole is logged but gets no done or
// export entry, as a file whose hashing failed, so that a later run takes it again; a
// file with nothing to hash (tags only) is done, as before.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FileHandle.h"
#include "platform/Files.h"
#include "tests/driver/InProcessRun.h"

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
  enum class Fault { None, LoopHandleRead, AudioReaderRead };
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
    const Mp3Run run = RunMp3Mode(dir, path);
    open_file_testing::ClearReadFault();
    file_handle_testing::ClearReadFault();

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
