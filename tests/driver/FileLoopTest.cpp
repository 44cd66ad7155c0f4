// The real binary on temporary folders: console output and the three run files,
// byte for byte, with every hash text taken from rhash on the same files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "tests/driver/ResultSuffix.h"

using testsupport::ReadFile;
using testsupport::Rhash;
using testsupport::Run;
using testsupport::RunKestro;
using testsupport::RunRequest;
using testsupport::TempDir;
using testsupport::WithCrLf;
using testsupport::IsUtf8File;

namespace {

// What every hashed file prints once its hashing is done (the progress line is wiped).
const std::string kClosing = "\r" + std::string(42, ' ') + "\r";

std::string Bytes(size_t n, unsigned seed) {
  std::string data(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

RunRequest Request(std::vector<std::string> args, const TempDir& dir) {
  RunRequest request;
  request.args = std::move(args);
  request.cwd = dir.str();
  return request;
}

class FileLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    a = dir.Write("media/a.mkv", Bytes(1000, 1));
    b = dir.Write("media/b.avi", Bytes(70000, 2));
    u = dir.Write("media/\xC3\xA9t\xC3\xA9 \xE6\x97\xA5.mkv", Bytes(3073, 3));
  }
  TempDir dir;
  std::string a, b, u;
};

}  // namespace

TEST_F(FileLoop, AllHashesInTheDetailedFormat) {
  // Every ring: one buffer, two (both on the calling thread), the default eight (threads).
  for (const char* ring : {"-bsize:128:1", "-bsize:1024:2", "-bsize:1024:8"}) {
    const auto result = RunKestro(Request({"-ahw", ring, u}, dir));
    EXPECT_EQ(result.out, u + "\n" + kClosing + " Hash:\n" +
                              Rhash("  ed2k: %e\n  crc : %c\n  md5 : %m\n  sha1: %h\n  tth : %t\n  aich: %a\n", u) +
                              "OK" + ResultSuffix())
        << ring;
  }
}

TEST_F(FileLoop, HashModeInEveryFormat) {
  const std::string plain = Rhash("ed2k: %e\ncrc : %c\n", a);
  struct Case {
    const char* letter;
    std::string expected;
  };
  const Case cases[] = {
      {"", a + "\n" + kClosing + " Hash:\n" + Rhash("  ed2k: %e\n  crc : %c\n", a)},
      {"s", a + "\n" + kClosing + plain},
      {"x", a + "\n" + kClosing + plain},
      {"y", a + "\n" + kClosing + plain},  // hash mode prints hash lines in the creq format too
      {"l", kClosing + plain},             // no header lines in the list format
      {"N", kClosing},                     // no data output: only the hashing's own line
  };
  for (const Case& c : cases) {
    const auto result = RunKestro(Request({std::string("-h10w") + c.letter, a}, dir));
    EXPECT_EQ(result.out, c.expected + "OK" + ResultSuffix()) << c.letter;
  }
}

TEST_F(FileLoop, LinksAgainstRhash) {
  const std::string link = Rhash("ed2k://|file|%f|%s|%e|/\n", u);
  const std::string page = "https://tolma.example/perl-bin/velcora.pl?show=file&size=3073&hash=" + Rhash("%e", u);
  EXPECT_EQ(RunKestro(Request({"-hew", u}, dir)).out, u + "\n" + kClosing + " Hash:\n  " + link + "OK" + ResultSuffix());
  EXPECT_EQ(RunKestro(Request({"-hdw", u}, dir)).out,
            u + "\n" + kClosing + " Hash:\n  " + page + "\nOK" + ResultSuffix());
  EXPECT_EQ(RunKestro(Request({"-hdew0", u}, dir)).out,
            u + "\n" + kClosing + " Hash:\n  " + link + "  " + page + "\n" + Rhash("  crc : %c\n", u) + "OK" +
                ResultSuffix());
  EXPECT_EQ(RunKestro(Request({"-hdsw", u}, dir)).out, u + "\n" + kClosing + page + "\nOK" + ResultSuffix());
}

TEST_F(FileLoop, SeveralFilesWithRunFiles) {
  const std::string empty = dir.Write("media/empty.mkv", "");
  const auto result =
      RunKestro(Request({"-h1w", "-log:run.log", "-done:done.txt", "-exp:links.txt", a, empty, u}, dir));
  const std::string reportA = " Hash:\n" + Rhash("  ed2k: %e\n", a);
  const std::string reportU = " Hash:\n" + Rhash("  ed2k: %e\n", u);
  EXPECT_EQ(result.out, "File number 1 of 3: " + a + "\n" + kClosing + reportA + "File number 2 of 3: " + empty +
                            "\nSkipped 0 byte file: " + empty + "\nFile number 3 of 3: " + u + "\n" + kClosing +
                            reportU + "OK" + ResultSuffix());
  const std::string log = dir.str() + "/run.log";
  const std::string done = dir.str() + "/done.txt";
  const std::string links = dir.str() + "/links.txt";
  EXPECT_EQ(ReadFile(log), WithCrLf("File: " + a + "\n" + reportA + "File: " + u + "\n" + reportU));
  EXPECT_EQ(ReadFile(done), WithCrLf(a + "\n" + u + "\n"));
  EXPECT_EQ(ReadFile(links), WithCrLf(Rhash("ed2k://|file|%f|%s|%e|/\n", a) + Rhash("ed2k://|file|%f|%s|%e|/\n", u)));
  for (const auto& f : {log, done, links}) EXPECT_TRUE(IsUtf8File(f)) << f;

  // A second run appends, and the done file keeps listed files out of a folder walk;
  // the empty file never reached it, so it is listed and skipped again.
  const auto again = RunKestro(Request({"-h1w", "-done:done.txt", dir.str() + "/media"}, dir));
  EXPECT_EQ(again.out, "File number 1 of 2: " + b + "\n" + kClosing + " Hash:\n" + Rhash("  ed2k: %e\n", b) +
                           "File number 2 of 2: " + empty + "\nSkipped 0 byte file: " + empty + "\nOK" +
                           ResultSuffix());
  EXPECT_EQ(ReadFile(done), WithCrLf(a + "\n" + u + "\n" + b + "\n"));
}

TEST_F(FileLoop, ListFormatLogAndNoDataOutput) {
  RunKestro(Request({"-h0lw", "-log:list.log", a}, dir));
  EXPECT_EQ(ReadFile(dir.str() + "/list.log"), WithCrLf(Rhash("crc : %c\n", a)));
  const auto quiet = RunKestro(Request({"-h0Nw", "-log:quiet.log", a}, dir));
  EXPECT_EQ(quiet.out, kClosing + "OK" + ResultSuffix());
  EXPECT_EQ(ReadFile(dir.str() + "/quiet.log"), WithCrLf("File: " + a + "\n Hash:\n" + Rhash("  crc : %c\n", a)));
}

TEST_F(FileLoop, ExportWithoutEd2kHasAnEmptyHash) {
  // -exp: adds ED2K itself, so only the mp3 mode (which clears the hashes) leaves it empty.
  const std::string mp3 = dir.Write("song.mp3", Bytes(500, 9));
  RunKestro(Request({"-9w", "-exp:links.txt", mp3}, dir));
  EXPECT_EQ(ReadFile(dir.str() + "/links.txt"), "ed2k://|file|song.mp3|500||/\r\n");
}

TEST_F(FileLoop, TimeLinesNewlinesAndProgressLetters) {
  const auto timed = RunKestro(Request({"-h0uwt", a}, dir));
  const std::regex timedShape(
      "([^\n]*)\n\r {42}\r Hash:\n  crc : [0-9a-f]{8}\n  time: [0-9]+ ms, ([0-9]+\\.[0-9]{2}|n/a) MB/s\n"
      " Proc time: [0-9]+ ms \\([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\)\nOK[^\n]*\n");
  EXPECT_TRUE(std::regex_match(timed.out, timedShape)) << timed.out;

  // n: an empty line after each file; v: the closing line is a line feed.
  EXPECT_EQ(RunKestro(Request({"-h0nvw", a}, dir)).out,
            a + "\n\n" + Rhash(" Hash:\n  crc : %c\n", a) + "\nOK" + ResultSuffix());
  // Without w the progress lines come before the report; they end in the closing line.
  const auto progress = RunKestro(Request({"-h0", "-bsize:128:1", b}, dir)).out;
  const std::string tail = kClosing + Rhash(" Hash:\n  crc : %c\n", b) + "OK" + ResultSuffix();
  ASSERT_GT(progress.size(), tail.size());
  EXPECT_EQ(progress.substr(progress.size() - tail.size()), tail);
  EXPECT_NE(progress.find("\rH  100.00%"), std::string::npos) << progress;
}

TEST_F(FileLoop, RandomOrderTakesEachFileOnce) {
  const std::vector<std::string> files = {a, b, u};
  for (int run = 0; run < 4; ++run) {
    const auto out = RunKestro(Request({"-h0rw", a, b, u}, dir)).out;
    std::vector<std::string> seen;
    for (int n = 1; n <= 3; ++n) {
      const std::string head = "File number " + std::to_string(n) + " of 3: ";
      const size_t at = out.find(head);
      ASSERT_NE(at, std::string::npos) << out;
      const size_t start = at + head.size();
      seen.push_back(out.substr(start, out.find('\n', start) - start));
    }
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), std::set<std::string>(files.begin(), files.end()));
  }
}

TEST_F(FileLoop, PathWithLineBreakStaysOutOfTheDoneFile) {
  const std::string odd = dir.Write("media/two\nlines.mkv", Bytes(10, 4));
  const auto result = RunKestro(Request({"-h0w", "-done:done.txt", "-log:run.log", odd, a}, dir));
  // Shown on one line, with U+FFFD for the line feed.
  EXPECT_NE(result.out.find(dir.str() + "/media/two\xEF\xBF\xBDlines.mkv\n"), std::string::npos) << result.out;
  EXPECT_EQ(ReadFile(dir.str() + "/done.txt"), WithCrLf(a + "\n"));
  EXPECT_NE(ReadFile(dir.str() + "/run.log").find(Rhash("crc : %c", odd)), std::string::npos);
}

TEST_F(FileLoop, LetterGOpensOnePagePerFile) {
  // A stand-in for the desktop's opener that notes what it was given, whether it
  // leads its own session, and tries to write into our output.
  const std::string record = dir.str() + "/opened.txt";
  dir.Write("bin/xdg-open",
            "#!/bin/sh\n"
            "echo NOISE; echo NOISE >&2\n"
            "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
            "[ \"$sid\" = \"$$\" ] && lead=leader || lead=member\n"
            "printf '%s %s %s\\n' \"$#\" \"$lead\" \"$1\" >> '" + record + "'\n");
  chmod((dir.str() + "/bin/xdg-open").c_str(), 0755);
  RunRequest request = Request({"-hgw", a, u}, dir);
  request.env = {"PATH=" + dir.str() + "/bin:/usr/bin:/bin"};
  const auto result = RunKestro(request);
  EXPECT_EQ(result.out.find("NOISE"), std::string::npos);
  EXPECT_EQ(result.err, "");
  const std::string pageA = "https://tolma.example/perl-bin/velcora.pl?show=file&size=1000&hash=" + Rhash("%e", a);
  const std::string pageU = "https://tolma.example/perl-bin/velcora.pl?show=file&size=3073&hash=" + Rhash("%e", u);
  EXPECT_NE(result.out.find("  " + pageA + "\n"), std::string::npos);
  // Started detached, so wait for both notes (the limit only guards against a hang).
  std::string opened;
  for (int i = 0; i < 3000 && std::count(opened.begin(), opened.end(), '\n') < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    opened = ReadFile(record);
  }
  const std::set<std::string> expected = {"1 leader " + pageA, "1 leader " + pageU};
  std::set<std::string> lines;
  for (size_t start = 0, lf; (lf = opened.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.insert(opened.substr(start, lf - start));
  EXPECT_EQ(lines, expected);

  // Without any opener on the path the run goes on silently.
  request.env = {"PATH=" + dir.str() + "/nothing"};
  const auto silent = RunKestro(request);
  EXPECT_EQ(testsupport::LastLine(silent.out) + "\n", "OK" + ResultSuffix());
}
