// The mp3 mode: the extension rule, names, the fingerprint report's bytes, the audio
// hash without tags, and the real kestro -9 on temporary folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/MPAException.h"
#include "audio/mp3mode/Mp3Analysis.h"
#include "audio/mp3mode/Mp3Mode.h"
#include "hash/FileHash.h"
#include "platform/WorkerThreads.h"
#include "tests/media/NoMediaLibraryWorker.h"

namespace {

using testsupport::FixturePath;
using testsupport::Replaced;

// `sha1sum FILE`'s digest: the oracle for the audio hash of an untagged file.
std::string Sha1sum(const std::string& path) {
  testsupport::RunRequest request;
  request.args = {path};
  return testsupport::Run("/usr/bin/sha1sum", request).out.substr(0, 40);
}

struct Hashed {
  int64_t length = 0;
  std::string sha1;
  int32_t duration = 0;
  std::string printed;
};

// The audio hash of the file at `path`, read from `file` (or from the path when none is given).
Hashed HashAudio(const std::string& path, std::FILE* handle = nullptr) {
  Hashed h;
  std::FILE* file = handle != nullptr ? handle : std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return h;
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  char sha1[64] = {};
  testing::internal::CaptureStdout();
  h.length = HashMp3Audio(path, file, size, sha1, h.duration);
  h.printed = testing::internal::GetCapturedStdout();
  if (handle == nullptr) std::fclose(file);
  h.sha1 = sha1;
  return h;
}

}  // namespace

TEST(Mp3Mode, ExtensionRuleLooksAtTheFileName) {
  struct Case {
    const char* path;
    bool mp3;
  };
  const Case cases[] = {
      {"/music/SONG.MP3", true},     {"/music/song.mp3", true},  {"/music/song.Mp3", true},
      {"/music/song.mp3.bak", false}, {"/music/.mp3", false},     {"/music/song.", false},
      {"/music.mp3/song", false},     {"/music/mp3", false},      {"song.mp3", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasMp3Extension(c.path), c.mp3) << c.path;
}

TEST(Mp3Mode, NameAndInnermostFolder) {
  EXPECT_EQ(Mp3FileName("/music/album/song.mp3"), "song.mp3");
  EXPECT_EQ(Mp3FolderName("/music/album/song.mp3"), "album");
  EXPECT_EQ(Mp3FolderName("/song.mp3"), "");
  EXPECT_EQ(Mp3FolderName("song.mp3"), "");
}

TEST(Mp3Mode, FingerprintReportLayout) {
  uint8_t fingerprint[424];
  for (int i = 0; i < 424; ++i) fingerprint[i] = static_cast<uint8_t>(i);
  const std::string sha1 = "0123456789abcdef00112233445566778899aAbB";
  const std::string report = BuildFingerprintReport(0x01020304u, sha1, fingerprint, 424);
  ASSERT_EQ(report.size(), 452u);
  EXPECT_EQ(report.substr(0, 8), std::string("\0\0\0\0\x04\x03\x02\x01", 8));
  EXPECT_EQ(report.substr(8, 20), std::string("\x01\x23\x45\x67\x89\xab\xcd\xef\x00\x11\x22\x33\x44\x55\x66\x77"
                                              "\x88\x99\xaa\xbb",
                                              20));
  EXPECT_EQ(static_cast<uint8_t>(report[28]), 0);
  EXPECT_EQ(static_cast<uint8_t>(report[451]), 423 & 0xFF);
}

TEST(Mp3Audio, TagsAreLeftOutOfTheHash) {
  // The tagged copies were made from mp3-mono.mp3 by id3v2 and mutagen: their audio
  // is that file's bytes.
  const std::string bare = Sha1sum(FixturePath("mp3-mono.mp3"));
  const Hashed plain = HashAudio(FixturePath("mp3-mono.mp3"));
  EXPECT_EQ(plain.sha1, bare);
  EXPECT_EQ(plain.length, static_cast<int64_t>(std::filesystem::file_size(FixturePath("mp3-mono.mp3"))));
  EXPECT_NE(plain.printed.find(" skipd : 0\n"), std::string::npos);
  for (const char* tagged : {"mp3-id3v1.mp3", "mp3-ape.mp3", "mp3-ape-id3v1.mp3"}) {
    const Hashed h = HashAudio(FixturePath(tagged));
    EXPECT_EQ(h.sha1, bare) << tagged;
    EXPECT_EQ(h.length, plain.length) << tagged;
    EXPECT_EQ(h.duration, plain.duration) << tagged;
  }
}

TEST(Mp3Audio, PrintoutOfATaggedFile) {
  const Hashed h = HashAudio(FixturePath("mp3-ape-id3v1.mp3"));
  // `mediainfo --Details=1`: ApeTag at 0x2177 (143 bytes), Id3 at 0x2206 (128 bytes).
  EXPECT_EQ(h.printed.substr(0, 49), " ID3 V1.00: 8710 + 128\n APE V2.00: 8567 + 143\n XI");
  EXPECT_NE(h.printed.find("  READ: 0-8567\n  SEEK: 8567-8710\n  SEEK: 8710-8838\n"), std::string::npos) << h.printed;
  EXPECT_NE(h.printed.find(" length: 8567\n skipd : 271\n"), std::string::npos);
  // 41 frames (ffprobe counts 40 plus the Info frame) of 1,152 samples at 44.1 kHz: 1 s.
  EXPECT_NE(h.printed.find(" Total number of frames: 41, unpadded: 2, padded: 39\r\n"), std::string::npos);
  EXPECT_NE(h.printed.find(" File is CBR. Bitrate of each frame is 64 kbps. Length: 00:01\n"), std::string::npos);
  EXPECT_EQ(h.duration, 100);
}

TEST(Mp3Audio, Id3v2BeforeTheFirstFrameIsSkipped) {
  const Hashed h = HashAudio(FixturePath("mp3-id3v2.mp3"));
  const size_t tag = h.printed.find(" ID3 V2.");
  ASSERT_NE(tag, std::string::npos) << h.printed;
  EXPECT_NE(h.printed.find("  SEEK: 0-"), std::string::npos) << h.printed;
  EXPECT_GT(h.length, 0);
}

TEST(Mp3Audio, NotAnMp3IsNotHashed) {
  const Hashed h = HashAudio(FixturePath("text.txt"));
  EXPECT_EQ(h.length, 0);
  EXPECT_EQ(h.printed, "Failed to parse file! (tag)\n");
}

// The loop's handle of a song that cannot be sought in (a pipe stands for it): the
// frames were walked, nothing of the audio is hashed, and the song is not done with.
TEST(Mp3Audio, AHandleThatCannotSeekGivesAReadError) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* unseekable = fdopen(ends[0], "rb");
  ASSERT_NE(unseekable, nullptr);
  const Hashed h = HashAudio(FixturePath("mp3-mono.mp3"), unseekable);
  std::fclose(unseekable);
  close(ends[1]);
  EXPECT_EQ(h.length, kMp3ReadError);
  EXPECT_EQ(h.sha1, "");
  const std::string walked = " File is CBR. Bitrate of each frame is 64 kbps. Length: 00:01\n";
  ASSERT_GE(h.printed.size(), walked.size());
  EXPECT_EQ(h.printed.substr(h.printed.size() - walked.size() - std::strlen(kReadFailedLine)),
            walked + kReadFailedLine);
}

TEST(Mp3Audio, DurationIsWholeSecondsOfFrames) {
  // 1,669 frames of 576 samples at 8 kHz (ffprobe: 120.168 s) are 120 whole seconds.
  const Hashed h = HashAudio(FixturePath("fp-tone-120s.mp3"));
  EXPECT_EQ(h.duration, 12000);
  EXPECT_NE(h.printed.find(" Total number of frames: 1669,"), std::string::npos);
  EXPECT_NE(h.printed.find("Length: 02:00\n"), std::string::npos);
}

// With autocreq, a song the media library never reached is not sent (no report number
// is taken for it, nor a renewal tried) and not done: its report is the line that says
// why the library did not see it, and nothing else.
TEST(Mp3Mode, ASongTheMediaLibraryNeverReachedIsNotSent) {
  const std::string path = FixturePath("mp3-ape.mp3");
  ASSERT_TRUE(EndProgramMediaLibraryWorker(path));
  int32_t reportCount = 0;
  int32_t renewedForReport = -1;
  uint8_t fingerprint[424] = {};
  Mp3ModeRun run{true, 0, &reportCount, &renewedForReport, fingerprint, {}};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string report;
  Mp3Outcome outcome = Mp3Outcome::Done;
  testing::internal::CaptureStdout();
  {
    const WorkerThreadMark running;
    outcome = ProcessMp3File(run, report, file, path, static_cast<int64_t>(std::filesystem::file_size(path)));
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  std::fclose(file);
  EXPECT_EQ(outcome, Mp3Outcome::NotReached);
  EXPECT_EQ(report, NotStartedLine());
  EXPECT_EQ(reportCount, 0);
  EXPECT_EQ(renewedForReport, -1);
  EXPECT_NE(printed.find(" SHA1  : "), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Giving up!"), std::string::npos) << printed;
}

// --- the real program -------------------------------------------------------------

class KestroMp3Mode : public ::testing::Test {
 protected:
  std::string Copy(const std::string& fixture, const std::string& relative) {
    const std::string to = dir_.str() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(FixturePath(fixture), to);
    return to;
  }
  testsupport::RunResult Run(std::vector<std::string> args) {
    testsupport::RunRequest request;
    request.args = std::move(args);
    return testsupport::RunKestro(request);
  }
  testsupport::TempDir dir_;
};

TEST_F(KestroMp3Mode, PrintsTheOstfileOfEveryMp3) {
  const std::string song = Copy("fp-tone-120s.mp3", "a]]>b/Song.MP3");
  Copy("mp3-mono.mp3", "a]]>b/song.mp3.bak");
  Copy("fp-tone-60s.mp3", "short.mp3");
  const auto result = Run({"-9", "-w", song, dir_.str() + "/a]]>b/song.mp3.bak", dir_.str() + "/short.mp3"});
  const std::string& out = result.out;
  EXPECT_EQ(result.exitCode, 0);
  // The song: its fingerprint and the element, with the folder's "]]>" split.
  EXPECT_NE(out.find("fingerprint ok, free("), std::string::npos) << out;
  const size_t open = out.find("<ostfile>\n");
  const size_t close = out.find("</ostfile>\n");
  ASSERT_NE(open, std::string::npos) << out;
  ASSERT_NE(close, std::string::npos);
  const std::string xml = out.substr(open, close + 11 - open);
  EXPECT_NE(xml.find(" <size>120168</size>\n <hash>" + Sha1sum(FixturePath("fp-tone-120s.mp3")) + "</hash>\n"
                     " <name><![CDATA[Song.MP3]]></name>\n <folder><![CDATA[a]]]]><![CDATA[>b]]></folder>\n"),
            std::string::npos)
      << xml;
  const std::string xmlFile = dir_.Write("ostfile.xml", xml);
  testsupport::RunRequest lint;
  lint.args = {"--noout", xmlFile};
  EXPECT_EQ(testsupport::Run("/usr/bin/xmllint", lint).exitCode, 0) << xml;
  // The backup file is passed over without a word: its header line, then the next file's.
  EXPECT_NE(out.find("song.mp3.bak\nFile number 3 of 3: "), std::string::npos) << out;
  // The 60 s song is too short for a fingerprint; its element is still printed.
  const size_t shortAt = out.find("short.mp3\n");
  ASSERT_NE(shortAt, std::string::npos);
  EXPECT_NE(out.find("song too short, free(", shortAt), std::string::npos);
  EXPECT_NE(out.find("Generation of fingerprint failed! (0)\nIt might be too short! (6000 vs min 9000)", shortAt),
            std::string::npos);
  EXPECT_NE(out.find("<ostfile>", shortAt), std::string::npos);
}

TEST_F(KestroMp3Mode, AFileOfTagsOnlyIsIgnored) {
  // An ID3v1 tag and nothing else: no frame to find.
  std::string tag(128, ' ');
  tag.replace(0, 3, "TAG");
  const std::string path = dir_.Write("tags.mp3", tag);
  const auto result = Run({"-9", path});
  EXPECT_NE(result.out.find("Failed to parse file! (tag)\nIGNORED: " + path + "\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("<ostfile>"), std::string::npos);
}

// --- descriptor names -------------------------------------------------------------

namespace {

struct Mp3ModeRunFiles {
  std::string out, log, done, links;
};

// `kestro -9w -log: -done: -exp: NAME` in a folder of its own, with the descriptors given.
Mp3ModeRunFiles RunMp3ModeOn(const std::string& name, const std::map<int, int>& descriptors) {
  testsupport::TempDir dir;
  testsupport::RunRequest request;
  request.args = {"-9w", "-log:run.log", "-done:done.txt", "-exp:links.txt", name};
  request.cwd = dir.str();
  request.descriptors = descriptors;
  const testsupport::RunResult result = testsupport::RunKestro(request);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // The decoder's handle is printed with the fingerprint lines: another in every run.
  static const std::regex handle("(created |free)\\([0-9A-Fa-f]+\\)");
  return {std::regex_replace(result.out, handle, "$1(handle)"), testsupport::ReadFile(dir.str() + "/run.log"),
          testsupport::ReadFile(dir.str() + "/done.txt"), testsupport::ReadFile(dir.str() + "/links.txt")};
}

// The "ostfile" children that name the file: its last path step and its innermost folder.
std::string NameElement(const std::string& path) { return "<name><![CDATA[" + Mp3FileName(path) + "]]></name>"; }
std::string FolderElement(const std::string& path) {
  return "<folder><![CDATA[" + Mp3FolderName(path) + "]]></folder>";
}

}  // namespace

// A path that names one of kestro's own descriptors (/dev/stdin, /dev/fd/N,
// /proc/self/fd/N) is an mp3 when the file it stands for is: the run prints and writes
// what the run on the file's own path does, byte for byte, but for the name, which is
// the one given (also in the "ostfile" name and folder, and the export line). A file
// whose own name is no mp3's is passed over as by its path, and done.
TEST(KestroMp3ModeDescriptorName, TheFileItStandsForIsTakenAsByItsOwnPath) {
  struct Case {
    const char* name;     // the path argument
    const char* fixture;  // the file the descriptor is open on
    const char* file;     // the file's own name
    int descriptor;       // its number in kestro
    bool mp3;
  };
  const Case cases[] = {
      {"/dev/stdin", "mp3-ape.mp3", "song.mp3", 0, true},
      {"/dev/fd/3", "mp3-ape-id3v1.mp3", "Song.MP3", 3, true},
      {"/proc/self/fd/0", "mp3-vbr-xing.mp3", "v.mp3", 0, true},
      {"/dev/stdin", "avi-xvid-mp3.avi", "a.avi", 0, false},
      {"/dev/fd/0", "mp3-ape.mp3", "song.mp3.bak", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.file);
    testsupport::TempDir media;
    const std::string path = media.Write(c.file, testsupport::ReadFile(FixturePath(c.fixture)));
    const Mp3ModeRunFiles own = RunMp3ModeOn(path, {});
    // Not two runs that fail alike, nor two that pass the file over alike by mistake.
    EXPECT_EQ(own.out.find(" SHA1  : ") != std::string::npos, c.mp3) << own.out;
    EXPECT_EQ(own.out.find("<ostfile>\n") != std::string::npos, c.mp3) << own.out;
    EXPECT_EQ(own.out.find(" <channels>") != std::string::npos, c.mp3) << own.out;
    EXPECT_EQ(own.done, testsupport::WithCrLf(path + "\n"));

    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Mp3ModeRunFiles named = RunMp3ModeOn(c.name, {{c.descriptor, fd}});
    close(fd);
    const auto renamed = [&](const std::string& text) {
      const std::string named = Replaced(Replaced(text, NameElement(path), NameElement(c.name)), FolderElement(path),
                                         FolderElement(c.name));
      return Replaced(named, path, c.name);
    };
    EXPECT_EQ(named.out, renamed(own.out));
    EXPECT_EQ(named.log, renamed(own.log));
    EXPECT_EQ(named.done, renamed(own.done));
    EXPECT_EQ(named.links,
              Replaced(own.links, "|file|" + Mp3FileName(path) + "|", "|file|" + Mp3FileName(c.name) + "|"));
  }
}

// Where the system gives no name for the file a descriptor name stands for (its path is
// longer than a name the system hands back can be), there is no extension to tell an
// mp3 by: the report says so, and the file gets no done or export entry, so that a
// later run takes it again.
TEST(KestroMp3ModeDescriptorName, AFileWhoseOwnNameCannotBeReadIsNotDone) {
  testsupport::TempDir media;
  // Folders of 200 bytes, opened step by step, so that no call sees the whole path.
  const std::string step(200, 'd');
  std::vector<int> folders = {open(media.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  ASSERT_GE(folders.back(), 0);
  size_t pathLength = media.str().size() + std::strlen("/song.mp3");
  for (; pathLength <= 4096; pathLength += step.size() + 1) {
    ASSERT_EQ(mkdirat(folders.back(), step.c_str(), 0700), 0);
    folders.push_back(openat(folders.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(folders.back(), 0);
  }
  const std::string song = testsupport::ReadFile(FixturePath("mp3-ape.mp3"));
  const int written = openat(folders.back(), "song.mp3", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(written, 0);
  ASSERT_EQ(write(written, song.data(), song.size()), static_cast<ssize_t>(song.size()));
  close(written);
  const int fd = openat(folders.back(), "song.mp3", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char name[16];
  ASSERT_LT(readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name), 0);
  ASSERT_EQ(errno, ENAMETOOLONG);

  const Mp3ModeRunFiles named = RunMp3ModeOn("/dev/stdin", {{0, fd}});
  close(fd);
  const std::string line = "Analysis stopped: the name of the file that the descriptor names could not be read\n";
  EXPECT_EQ(named.out.substr(0, named.out.rfind('\n', named.out.size() - 2) + 1), "/dev/stdin\n" + line);
  EXPECT_EQ(testsupport::LastLine(named.out).substr(0, 3), "OK ");
  EXPECT_EQ(named.log, testsupport::WithCrLf("File: /dev/stdin\n" + line));
  EXPECT_EQ(named.done, "");
  EXPECT_EQ(named.links, "");

  // The clean-up walks back, as no call may see the whole path.
  ASSERT_EQ(unlinkat(folders.back(), "song.mp3", 0), 0);
  for (size_t i = folders.size() - 1; i > 0; --i) {
    close(folders[i]);
    ASSERT_EQ(unlinkat(folders[i - 1], step.c_str(), AT_REMOVEDIR), 0);
  }
  close(folders.front());
}
