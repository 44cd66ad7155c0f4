/*
 * Runs the file loop inside the test process: options and paths go through the same parser a
 * command line uses, standard output is captured while the loop runs, and the run files, read
 * buffer ring and decoder are released before the captured text is returned.
 */
#include "tests/driver/InProcessRun.h"

#include <gtest/gtest.h>

#include <optional>

#include "audio/DecoderGlue.h"
#include "driver/CommandLine.h"
#include "driver/FileLoop.h"
#include "driver/Settings.h"
#include "media/MediaInfoStartup.h"

std::string RunFileLoop(const std::vector<std::string>& options, const std::vector<std::string>& list) {
  // Static, so the startup runs only on the first call in this process.
  static const std::string version = MediaInfoStartup();
  Settings settings;
  InitSettings(settings);
  std::vector<std::string> args = options;
  args.insert(args.end(), list.begin(), list.end());
  RunOptions runOptions;
  const std::optional<std::string> message = ApplyOptions(settings, args, runOptions);
  EXPECT_EQ(message, std::nullopt) << "the options end the run";
  std::string out;
  // When the options end the run, nothing is captured and an empty string is returned.
  if (!message) {
    EXPECT_EQ(runOptions.paths, list);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ProcessFiles(settings, runOptions.paths));
    out = testing::internal::GetCapturedStdout();
  }
  settings.logFile.reset();
  settings.doneFile.reset();
  settings.exportFile.reset();
  if (settings.ring.bufferCount > 2) FreeReadBufferRing(settings.ring);
  DecoderExit();
  return out;
}
