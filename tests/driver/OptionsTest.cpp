// Option words: every message and its bounds through the option parser in this
// process, a few of them and the help text through the real binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "KestroConfig.h"
#include "TestSupport.h"
#include "audio/DecoderGlue.h"
#include "driver/CommandLine.h"
#include "driver/FileLoop.h"
#include "media/MediaInfoStartup.h"
#include "tests/driver/ResultSuffix.h"
#include "udp/UdpApi.h"

using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;

namespace {

struct OptionCase {
  std::vector<std::string> args;  // "DIR" stands for an empty folder
  std::string expected;           // the whole output, less the result suffix
  std::string input = "";
  bool endToEnd = false;          // also run through the real binary
};

void PrintTo(const OptionCase& c, std::ostream* out) {
  for (const auto& a : c.args) *out << a << ' ';
}

std::vector<std::string> WithFolder(const TempDir& dir, std::vector<std::string> args) {
  const std::string folder = dir.str() + "/empty";
  std::filesystem::create_directories(folder);
  for (auto& a : args)
    if (a == "DIR") a = folder;
  return args;
}

RunRequest InFolder(const TempDir& dir, std::vector<std::string> args, std::string input = "") {
  args = WithFolder(dir, std::move(args));
  RunRequest request;
  request.args = std::move(args);
  request.cwd = dir.str();
  request.input = std::move(input);
  // No UDP settings of the user's own may change the outcome.
  request.env = {"XDG_CONFIG_HOME=" + dir.str() + "/config", "HOME=" + dir.str()};
  return request;
}

// Runs the command line in this process as main does: in the folder, with `input` as
// standard input and no UDP settings of the user's own. What it printed, then the
// run's message.
std::string RunInProcess(const TempDir& dir, const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> words = WithFolder(dir, args);
  words.insert(words.begin(), "kestro");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  setenv("XDG_CONFIG_HOME", (dir.str() + "/config").c_str(), 1);
  EXPECT_NE(std::freopen(dir.Write("stdin", input).c_str(), "r", stdin), nullptr);

  Settings settings;
  InitSettings(settings);
  testing::internal::CaptureStdout();
  const std::string message = RunCommandLine(settings, static_cast<int>(words.size()), argv.data());
  const std::string out = testing::internal::GetCapturedStdout();
  // What the end of main and the end of the process would release.
  UdpApiShutdown();
  FreeReadBufferRing(settings.ring);
  DecoderExit();
  std::freopen("/dev/null", "r", stdin);
  std::filesystem::current_path(cwd);
  return out + message;
}

}  // namespace

std::vector<OptionCase> OptionCases() {
  const std::string none = "No files found.";
  const std::string confirm = "Are you sure you want to delete the files after parsing? (y/n) ";
  return {
      {{"-log:", "DIR"}, "No log file name defined."},
      {{"-log:a.log", "-log:b.log", "DIR"}, "You can't have more that one -log:"},
      {{"-log:missing/x.log", "DIR"}, "Failed to open log file.", "", true},
      {{"-exp:", "DIR"}, "No export file name defined."},
      {{"-exp:a.txt", "-exp:b.txt", "DIR"}, "You can't have more that one -exp:"},
      {{"-exp:missing/x.txt", "DIR"}, "Failed to open export file."},
      {{"-done:", "DIR"}, "No file name defined."},
      {{"-done:a.txt", "-done:a.txt", "DIR"}, "You can't have more that one -done:"},
      {{"-done:missing/x.txt", "DIR"}, "Failed to open \"done\" file."},
      {{"-ext:", "DIR"}, "No extensions defined."},
      {{"-ext:,,", "DIR"}, "No extensions defined."},
      {{"-ext:mkv", "DIR"}, none},
      {{"-bsize:", "DIR"}, "Format is: '-bsize:<size in KB>:<number of buffers>'"},
      {{"-bsize:1024", "DIR"}, "Format is: '-bsize:<size in KB>:<number of buffers>'"},
      {{"-bsize::8", "DIR"}, "Format is: '-bsize:<size in KB>:<number of buffers>'"},
      {{"-bsize:64:8", "DIR"}, "Buffer size must be at least 128 KB."},
      {{"-bsize:127:8", "DIR"}, "Buffer size must be at least 128 KB."},
      {{"-bsize:16385:8", "DIR"}, "Buffer size can not be more than 16MB."},
      {{"-bsize:1024:0", "DIR"}, "Number of buffers must be at least 1"},
      {{"-bsize:1024:65", "DIR"}, "Number of buffers can't be more than 64"},
      {{"-bsize:abc:8", "DIR"}, "Buffer size must be at least 128 KB."},
      {{"-bsize:128:1", "DIR"}, none},
      {{"-bsize:16384:64", "DIR"}, none},
      {{"-bsize:1024:2", "DIR"}, none},
      {{"-bsize:1024:3", "DIR"}, none, "", true},
      {{"-tout:", "DIR"}, "Format is: '-tout:<seconds>:<number of retries>'"},
      {{"-tout:30", "DIR"}, "Format is: '-tout:<seconds>:<number of retries>'"},
      {{"-tout:19:6", "DIR"}, "Timeout must be at least 20 seconds."},
      {{"-tout:30:-1", "DIR"}, "Number of retries can not be less than 0."},
      {{"-tout:20:0", "DIR"}, none},
      {{"-ac:", "DIR"}, "Format is: '-ac:<username>:<apipass>'"},
      {{"-ac:ab:key", "DIR"}, "Format is: '-ac:<username>:<apipass>'"},
      {{"-ac:abc:key", "-i", "DIR"}, "Skip mode and autocreq is incompatible."},
      {{"-ih", "-ac:abc:key", "DIR"}, "Skip mode and autocreq is incompatible."},
      {{"-ac:abc:key", "-h1", "DIR"}, "Hash mode and autocreq is incompatible."},
      {{"-ms:99", "DIR"}, "Invalid monitor sleep duration."},
      {{"-ms:abc", "DIR"}, "Invalid monitor sleep duration."},
      {{"-ms:", "DIR"}, "Invalid monitor sleep duration."},
      {{"-h", "DIR"}, "You have to select at least one hashing algorithm in hash mode."},
      {{"-h", "-ext:", "DIR"}, "You have to select at least one hashing algorithm in hash mode."},
      {{"-h1", "DIR"}, none},
      {{"-9h", "DIR"}, none},  // the mp3 mode needs no hash letter
      {{"-i", "DIR"}, none},
      {{"-478:XYZ", "-", "DIR"}, none},  // unknown letters and a lone '-' do nothing
      {{"-port:abc", "-host:example.invalid", "DIR"}, none},
      // An error ends the run before later words are applied.
      {{"-bsize:1:1", "-log:", "DIR"}, "Buffer size must be at least 128 KB."},
      // The delete question, answered from standard input.
      {{"-z", "DIR"}, confirm + none, "y\n", true},
      {{"-z", "DIR"}, confirm + none, "  \n y"},
      {{"-z", "DIR"}, confirm + "ABORTED", "Y\n"},
      {{"-z", "DIR"}, confirm + "ABORTED", "n\n"},
      {{"-z", "DIR"}, confirm + "ABORTED", ""},
      {{"-zz", "DIR"}, confirm + confirm + none, "y y"},
      {{"-zz", "DIR"}, confirm + confirm + "ABORTED", "y", true},
      // -p pauses only on a terminal, so the run is not held up here.
      {{"-p", "-bsize:1:1", "DIR"}, "Buffer size must be at least 128 KB.", "", true},
  };
}

std::vector<OptionCase> EndToEndCases() {
  std::vector<OptionCase> cases;
  for (const OptionCase& c : OptionCases())
    if (c.endToEnd) cases.push_back(c);
  return cases;
}

class OptionWords : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionWords, EndWithTheirMessage) {
  const OptionCase& c = GetParam();
  TempDir dir;
  EXPECT_EQ(RunInProcess(dir, c.args, c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionWords, ::testing::ValuesIn(OptionCases()));

// The same words through the real binary: the message ends up in the result line.
class OptionWordsInTheBinary : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionWordsInTheBinary, EndWithTheirMessage) {
  const OptionCase& c = GetParam();
  TempDir dir;
  const auto result = RunKestro(InFolder(dir, c.args, c.input));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, c.expected + ResultSuffix());
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Options, OptionWordsInTheBinary, ::testing::ValuesIn(EndToEndCases()));

TEST(Options, AutocreqWithoutClientSettingsFails) {
  TempDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-ac:abc:key", "DIR"},
                                               std::vector<std::string>{"-9", "-ac:abc:k:e:y", "DIR"}}) {
    const auto result = RunKestro(InFolder(dir, args));
    EXPECT_EQ(testsupport::LastLine(result.out) + "\n", "FAIL" + ResultSuffix());
    EXPECT_EQ(result.out.find("key"), std::string::npos);  // the key is never shown
  }
}

TEST(Options, HelpTextWithoutPaths) {
  TempDir dir;
  const auto help = RunKestro(InFolder(dir, {}));
  EXPECT_EQ(help.exitCode, 0);
  // A lone -z, or option words only, give the help text without applying anything.
  EXPECT_EQ(RunKestro(InFolder(dir, {"-z"}, "n\n")).out, help.out);
  EXPECT_EQ(RunKestro(InFolder(dir, {"-log:", "-a"})).out, help.out);

  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf; (lf = help.out.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(help.out.substr(start, lf - start));
  ASSERT_EQ(lines.size(), 48u);
  EXPECT_EQ(lines[0], std::string("Help:      ") + kestro_config::kHelpAddress);
  EXPECT_EQ(lines[1], "Usage:     kestro [-options] <media file/folder> [<media file/folder> ...]");
  EXPECT_EQ(lines[10], "   done\t   save processed-file-paths to file and exlude existing from proc");
  EXPECT_EQ(lines[13], std::string("   host    host name of tolma udp api server, default is '") +
                           kestro_config::kApiHost + "'");
  EXPECT_EQ(lines[31], "   v       use \\n instead of \\r @ progress");
  EXPECT_EQ(lines[46], "   u       print time Used");
  // The library's version as the library gives it, in the line's own form.
  const std::string library = MediaInfoStartup();
  EXPECT_EQ(library.rfind("MediaInfoLib - v", 0), 0u) << library;
  EXPECT_EQ(lines[47], "Version: 0.34.00 - 080318 OK (" + library + " CVS)");
}

TEST(Options, ApiKeyLeavesTheArgumentMemory) {
  TempDir dir;
  std::string program = "kestro", word = "-ac:someone:s3cret:key", path = dir.str();
  char* argv[] = {program.data(), word.data(), path.data(), nullptr};
  setenv("XDG_CONFIG_HOME", (dir.str() + "/config").c_str(), 1);
  Settings settings;
  InitSettings(settings);
  testing::internal::CaptureStdout();
  const std::string message = RunCommandLine(settings, 3, argv);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(message, "FAIL");  // no client settings in this test
  EXPECT_EQ(std::string(argv[1]), "-ac:xxxxxxxxxxxxxxxxxx");
  EXPECT_TRUE(settings.autoCreq);
  EXPECT_EQ(settings.hashFlags, 59);
  FreeReadBufferRing(settings.ring);
}
