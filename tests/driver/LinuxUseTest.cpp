// The real binary used as Linux users use it: output into a pipe that closes early,
// an empty variable as the path, names with '|', line breaks and bytes that are not
// UTF-8, a file that shrinks while it is hashed, devices as run files, and the XML
// reports of every fixture, damaged copies included.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
    EXPECT_NE(console.find(kClosing + "READ ERROR: the file could not be read whole, no hash stored\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(testsupport::LastLine(console) + "\n", "OK" + ResultSuffix());
    // Analysed and logged, but neither done nor exported, and not deleted.
    const RunFiles files = ReadRunFiles(dir);
    EXPECT_EQ(files.log.rfind(WithCrLf("File: " + path + "\n Hash:\n  ed2k: \n Duration: "), 0), 0u)
        << files.log << console;
    EXPECT_EQ(files.done, "");
    EXPECT_EQ(files.links, "");
    EXPECT_TRUE(fs::exists(path));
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
