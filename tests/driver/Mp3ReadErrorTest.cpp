// The mp3 mode in the file loop, in this process, on a file whose reads fail at a
// chosen place: a file that could not be read whole is logged but gets no done or
// export entry, as a file whose hashing failed, so that a later run takes it again; a
// file with nothing to hash (tags only) is done, as before.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "audio/DecoderGlue.h"
#include "driver/FileLoop.h"
#include "driver/Settings.h"
#include "media/MediaInfoStartup.h"
#include "platform/FileHandle.h"
#include "platform/Files.h"
#include "platform/RunFile.h"

using testsupport::FixturePath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WithCrLf;

namespace {

struct Mp3Run {
  std::string out;
  std::string log;
  std::string done;
  std::string links;
};

// One file through the loop as `kestro -9z -log: -done: -exp:` takes it.
Mp3Run RunMp3Mode(const TempDir& dir, const std::string& path) {
  static const std::string version = MediaInfoStartup();
  Settings settings;
  InitSettings(settings);
  settings.mp3Mode = true;  // letter 9 also turns on hash mode and clears the digests
  settings.hashMode = true;
  settings.outputFlags = NoProgress;
  settings.deleteAfterParse = true;
  settings.logFile = RunFile::Open(dir.str() + "/log.txt");
  settings.doneFile = RunFile::Open(dir.str() + "/done.txt");
  SetExportFile(settings, RunFile::Open(dir.str() + "/links.txt"));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ProcessFiles(settings, {path}));
  Mp3Run run;
  run.out = testing::internal::GetCapturedStdout();
  settings.logFile.reset();
  settings.doneFile.reset();
  settings.exportFile.reset();
  DecoderExit();
  run.log = ReadFile(dir.str() + "/log.txt");
  run.done = ReadFile(dir.str() + "/done.txt");
  run.links = ReadFile(dir.str() + "/links.txt");
  return run;
}

}  // namespace

TEST(Mp3ReadError, AFileThatCouldNotBeReadWholeIsNotDone) {
  const std::string readError = "READ ERROR: the file could not be read whole, no hash stored\n";
  // Frames from byte 0 to the end, no tag: the walk and the hash read every byte.
  const std::string song = ReadFile(FixturePath("mp3-mono.mp3"));
  std::string tagOnly(128, ' ');
  tagOnly.replace(0, 3, "TAG");
  enum class Reader { None, LoopHandle, MediaReader };
  struct Case {
    const char* name;
    const std::string& content;
    Reader failing;
    int64_t offset;
    int64_t length;
    std::string before;  // what is printed right before the "IGNORED" line
    bool done;
  };
  const int64_t end = static_cast<int64_t>(song.size());
  const Case cases[] = {
      {"the audio hash", song, Reader::LoopHandle, 4000, 1, " Length: 00:01\n" + readError, false},
      {"the frame walk", song, Reader::MediaReader, 4000, 1, "Failed to parse file! (tag)\n" + readError, false},
      // Each tag search at the end shows its error; the frames are not walked then.
      {"the tag search", song, Reader::MediaReader, end - 128, INT64_MAX,
       "Can't read from file.\nInput/output error\nFailed to parse file! (tag)\n" + readError, false},
      {"a file of tags only", tagOnly, Reader::None, 0, 0, "Failed to parse file! (tag)\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("song.mp3", c.content);
    if (c.failing == Reader::LoopHandle) {
      ASSERT_TRUE(open_file_testing::FailReadsFrom(path, c.offset, c.length));
    }
    if (c.failing == Reader::MediaReader) {
      ASSERT_TRUE(file_handle_testing::FailReadsFrom(path, c.offset, c.length));
    }
    const Mp3Run run = RunMp3Mode(dir, path);
    open_file_testing::ClearReadFault();
    file_handle_testing::ClearReadFault();

    EXPECT_NE(run.out.find(c.before + "IGNORED: " + path + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.log, WithCrLf("File: " + path + "\n"));
    EXPECT_EQ(run.done, c.done ? WithCrLf(path + "\n") : "");
    EXPECT_EQ(run.links, c.done ? WithCrLf("ed2k://|file|song.mp3|128||/\n") : "");
    EXPECT_TRUE(std::filesystem::exists(path));
  }
}
