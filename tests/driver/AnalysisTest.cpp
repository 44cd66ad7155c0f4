// The per-file analysis: the step loop with its progress line, and the real binary
// on media fixtures in every report form.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "tests/driver/ResultSuffix.h"
#include "driver/ParseAndReport.h"

using testsupport::ReadFile;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;

namespace {

// One row of the step-loop table: `finishAfter` is the call on which the stub step returns -1,
// `expected` is the whole captured stdout, and `steps` is both the count StepToEnd must return and
// the number of times the stub must be called.
struct StepCase {
  const char* name;
  int finishAfter;  // the step that returns -1
  bool fullParse;
  int32_t outputFlags;
  std::string expected;
  int steps;
};

}  // namespace

// The stub returns its call number as the percent, so a 25-step run reports 10.00% and 20.00%.
// With ProgressNewline the lines end in "\n" and no clearing line follows; NoProgress prints
// nothing. With fullParse off the loop stops after 10 calls even though the stub would go on to
// 1000, or earlier if the stub ends first, as the 4-call case shows.
TEST(Analysis, StepLoopAndProgressLine) {
  const StepCase cases[] = {
      {"done at once", 1, true, 0, "", 1},
      {"five steps", 5, true, 0, "\r        \r", 5},
      {"25 steps", 25, true, 0, "\rP 10.00%\rP 20.00%\r        \r", 25},
      {"25 steps, v", 25, true, ProgressNewline, "\nP 10.00%\nP 20.00%\n", 25},
      {"25 steps, w", 25, true, NoProgress, "", 25},
      {"skip mode", 1000, false, 0, "", 10},
      {"skip mode, short", 4, false, 0, "", 4},
  };
  for (const StepCase& c : cases) {
    Settings settings;
    InitSettings(settings);
    settings.fullParse = c.fullParse;
    settings.outputFlags = c.outputFlags;
    int calls = 0;
    testing::internal::CaptureStdout();
    // Calls before `finishAfter` return the call count as progress, and call `finishAfter` returns
    // -1 to end the loop, so `calls` must equal the number of steps taken.
    const int n = StepToEnd(settings, [&] {
      ++calls;
      return calls < c.finishAfter ? static_cast<float>(calls) : -1.0f;
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.name;
    EXPECT_EQ(n, c.steps) << c.name;
    EXPECT_EQ(calls, c.steps) << c.name;
  }
}

// Eleven calls return 5.5, then one returns -1. The single progress line shows the percent
// zero-padded to five columns with two decimals, and eight spaces then clear it.
TEST(Analysis, ProgressShowsTwoDecimalsInFiveColumns) {
  Settings settings;
  InitSettings(settings);
  int calls = 0;
  testing::internal::CaptureStdout();
  StepToEnd(settings, [&] { return ++calls < 12 ? 5.5f : -1.0f; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\rP 05.50%\r        \r");
}

namespace {

// Copies two media fixtures into a fresh folder and writes a 100-byte file of 'j' bytes named
// .avi, which must fail to parse as media.
class AnalysisRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"avi-xvid-mp3.avi", "mp4-h264-aac.mp4"})
      std::filesystem::copy_file(testsupport::FixturePath(name), dir.path() / name);
    avi = dir.str() + "/avi-xvid-mp3.avi";
    mp4 = dir.str() + "/mp4-h264-aac.mp4";
    junk = dir.Write("junk.avi", std::string(100, 'j'));
  }
  // The binary runs with the temporary folder as its working directory, so relative log names land
  // there; `input` is fed to stdin for the delete prompt.
  testsupport::RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    RunRequest request;
    request.args = std::move(args);
    request.cwd = dir.str();
    request.input = input;
    return RunKestro(request);
  }
  TempDir dir;
  std::string avi, mp4, junk;
};

// The line printed for a file that no parser accepts, such as `junk`.
const std::string kNotMediaLine = " ERROR: Failed to parse the file! (Possibly not a media file)\n";

}  // namespace

// With -0 the hash lines come before the detailed report. The junk file is still hashed after its
// progress line is cleared with 42 spaces, and the run still ends OK.
TEST_F(AnalysisRun, DetailedReportFollowsTheHashLines) {
  const auto result = Run({"-0w", avi, junk});
  const std::string out = result.out;
  const size_t header = out.find("File number 1 of 2: " + avi + "\n");
  ASSERT_NE(header, std::string::npos) << out;
  const size_t crc = out.find("  crc : ", header);
  const size_t report = out.find(" Duration: 00:00:01 (1.1)\n Track #1: video", header);
  ASSERT_NE(crc, std::string::npos);
  ASSERT_NE(report, std::string::npos) << out;
  EXPECT_LT(crc, report);
  EXPECT_NE(out.find("File number 2 of 2: " + junk + "\n\r" + std::string(42, ' ') + "\r Hash:\n  crc : "),
            std::string::npos);
  EXPECT_NE(out.find(kNotMediaLine + "OK" + ResultSuffix()), std::string::npos) << out;
}

// The list form puts no "File: " header in the log, and the log ends each line in CRLF while
// stdout uses LF.
TEST_F(AnalysisRun, ListLinesEndWithTabAndPath) {
  const auto result = Run({"-lw", "-log:list.log", avi, junk, mp4});
  // The not-media file still gets its error line; every list line ends in its path.
  EXPECT_NE(result.out.find("\t" + avi + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\t" + mp4 + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(kNotMediaLine), std::string::npos);
  const std::string log = ReadFile(dir.str() + "/list.log");
  EXPECT_EQ(log.find("File: "), std::string::npos);
  EXPECT_NE(log.find("\t" + mp4 + "\r\n"), std::string::npos) << log;
}

// Skip mode starts the output with the path and a "0.D:" duration line and ends with "SKIP MODE"
// instead of "OK".
TEST_F(AnalysisRun, SkipModeStillReports) {
  const auto result = Run({"-siw", mp4});
  EXPECT_EQ(result.out.rfind(mp4 + "\n 0.D: 00:00:01 (", 0), 0u) << result.out;
  EXPECT_EQ(testsupport::LastLine(result.out) + "\n", "SKIP MODE" + ResultSuffix());
}

TEST_F(AnalysisRun, CreqFormatPrintsTheFileElement) {
  const auto result = Run({"-y0w", mp4});
  // Without hash mode the creq form prints no hash lines: the element carries them.
  EXPECT_EQ(result.out.find("crc : "), std::string::npos);
  EXPECT_NE(result.out.find("<file>\n <size>14353</size>\n <crc>"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" </pelm>\n</file>\nOK"), std::string::npos) << result.out;
}

// Answering "y" deletes every file that parsed as media and leaves the junk file. Answering "n"
// prints only the prompt and ABORTED.
TEST_F(AnalysisRun, DeleteAfterParsingSparesWhatIsNotMedia) {
  const auto result = Run({"-zw", dir.str()}, "y\n");
  EXPECT_EQ(testsupport::LastLine(result.out) + "\n", "OK" + ResultSuffix());
  EXPECT_FALSE(std::filesystem::exists(avi));
  EXPECT_FALSE(std::filesystem::exists(mp4));
  EXPECT_TRUE(std::filesystem::exists(junk));
  // Refused: nothing is touched.
  const std::string again = dir.Write("again.avi", ReadFile(junk));
  EXPECT_EQ(Run({"-z", dir.str()}, "n\n").out,
            "Are you sure you want to delete the files after parsing? (y/n) ABORTED" + ResultSuffix());
}
