#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/Mp3VbrScan.h"
#include "media/AVIRiffParser.h"
#include "platform/FileHandle.h"

namespace {

using testsupport::FixturePath;

testsupport::RunRequest Args(std::vector<std::string> args) {
  testsupport::RunRequest request;
  request.args = std::move(args);
  return request;
}

// The sum of `ffprobe -select_streams <which> -show_entries packet=size`.
int64_t FfprobeBytes(const std::string& path, const std::string& which) {
  const auto result = testsupport::Run(
      "/usr/bin/ffprobe", Args({"-v", "error", "-select_streams", which, "-show_entries", "packet=size", "-of", "csv=p=0", path}));
  int64_t total = 0;
  for (const char* p = result.out.c_str(); *p;) {
    char* end = nullptr;
    total += std::strtoll(p, &end, 10);
    if (end == p) break;
    p = end;
    while (*p == '\n' || *p == '\r' || *p == ',') ++p;
  }
  return total;
}

// `mediainfo --Inform="Audio;%BitRate_Mode%\n"`, one line per audio stream.
std::vector<std::string> MediainfoModes(const std::string& path) {
  const auto result = testsupport::Run("/usr/bin/mediainfo", Args({"--Inform=Audio;%BitRate_Mode%,", path}));
  std::vector<std::string> modes;
  std::string current;
  for (char c : result.out) {
    if (c == ',') {
      modes.push_back(current);
      current.clear();
    } else if (c != '\n' && c != '\r') {
      current += c;
    }
  }
  return modes;
}

// Walks as the container does: one progress call per step until there is nothing left.
int WalkAll(AVIRiffParser& walker) {
  int steps = 0;
  while (walker.GetProgress() >= 0 && steps < 100000) ++steps;
  return steps;
}

// Two walks of one file found the same: messages, codes, counts and captured bytes.
void ExpectTheSameWalk(const AVIRiffParser& a, const AVIRiffParser& b) {
  EXPECT_EQ(a.HeldOutput(), b.HeldOutput());
  EXPECT_EQ(a.ErrorCode(), b.ErrorCode());
  EXPECT_EQ(a.RiffCount(), b.RiffCount());
  EXPECT_EQ(a.SecondRiffOffset(), b.SecondRiffOffset());
  EXPECT_EQ(a.MoviTotal(), b.MoviTotal());
  EXPECT_EQ(a.MoviRemaining(), b.MoviRemaining());
  for (int i = 0; i < AVIRiffParser::kStreams; ++i) {
    EXPECT_EQ(a.StreamBytes(i), b.StreamBytes(i)) << "stream " << i;
    const AVIRiffParser::Capture* first = a.StreamCapture(i);
    const AVIRiffParser::Capture* second = b.StreamCapture(i);
    ASSERT_EQ(first == nullptr, second == nullptr) << "stream " << i;
    if (first == nullptr) continue;
    ASSERT_EQ(first->count, second->count) << "stream " << i;
    EXPECT_TRUE(std::equal(first->bytes.begin(), first->bytes.begin() + first->count, second->bytes.begin()))
        << "stream " << i;
  }
}

// Reading the file as a stream (what a file that is not in the page cache gets) must
// change nothing of what the walk finds.
void ExpectTheSameWalkWhenStreamed(const std::string& path, const AVIRiffParser& walker) {
  AVIRiffParser streamed(path, true, AVIRiffParser::Reading::Stream);
  WalkAll(streamed);
  ExpectTheSameWalk(streamed, walker);
}

class CapturedOutput {
 public:
  CapturedOutput() { testing::internal::CaptureStdout(); }
  std::string Take() { return testing::internal::GetCapturedStdout(); }
};

// --- committed files written by ffmpeg -----------------------------------------------------

struct AviCase {
  const char* name;
  int audioStreams;
};

void PrintTo(const AviCase& c, std::ostream* out) { *out << c.name; }

class AviFixtureWalk : public ::testing::TestWithParam<AviCase> {};

TEST_P(AviFixtureWalk, StreamBytesAreFfprobesPacketSizes) {
  const std::string path = FixturePath(GetParam().name);
  AVIRiffParser walker(path);
  EXPECT_GT(walker.MoviTotal(), 0);
  EXPECT_EQ(walker.SecondRiffOffset(), 0);
  WalkAll(walker);
  EXPECT_EQ(walker.ErrorCode(), 0);
  EXPECT_LE(walker.MoviRemaining(), 0);
  EXPECT_EQ(walker.StreamBytes(0), FfprobeBytes(path, "v:0"));
  for (int a = 0; a < GetParam().audioStreams; ++a) {
    const int64_t bytes = FfprobeBytes(path, "a:" + std::to_string(a));
    EXPECT_EQ(walker.StreamBytes(1 + a), bytes) << a;
    const AVIRiffParser::Capture* capture = walker.StreamCapture(1 + a);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->count, std::min<int64_t>(bytes, AVIRiffParser::kCaptureBytes));
  }
  EXPECT_EQ(walker.StreamCapture(0), nullptr);
  ExpectTheSameWalkWhenStreamed(path, walker);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AviFixtureWalk,
                         ::testing::Values(AviCase{"avi-xvid-mp3.avi", 1}, AviCase{"avi-divx-mp3vbr.avi", 1},
                                           AviCase{"avi-dx50-ac3.avi", 1}, AviCase{"AVI-FMP4-PCM.AVI", 1},
                                           AviCase{"avi-two-audio.avi", 2}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(AviWalker, VbrScanOfTheCapturedMp3AgreesWithMediainfo) {
  for (const char* name : {"avi-xvid-mp3.avi", "avi-divx-mp3vbr.avi", "avi-two-audio.avi"}) {
    const std::string path = FixturePath(name);
    AVIRiffParser walker(path);
    WalkAll(walker);
    const auto modes = MediainfoModes(path);
    ASSERT_GE(modes.size(), 1u) << name;
    const AVIRiffParser::Capture* capture = walker.StreamCapture(1);
    ASSERT_NE(capture, nullptr) << name;
    EXPECT_EQ(IsMp3Vbr(capture->bytes.data(), static_cast<int>(capture->count)), modes[0] == "VBR")
        << name << " " << modes[0];
  }
}

TEST(AviWalker, FilesThatAreNotRiffAreSilent) {
  for (const char* name : {"mp4-h264-aac.mp4", "mpeg1-mp2.mpg", "text.txt"}) {
    CapturedOutput output;
    AVIRiffParser walker(FixturePath(name));
    EXPECT_EQ(walker.GetProgress(), -1) << name;
    EXPECT_EQ(output.Take(), "") << name;
    EXPECT_EQ(walker.MoviTotal(), 0);
    EXPECT_EQ(walker.ErrorCode(), 0);
  }
  AVIRiffParser missing("/nonexistent-kestro/file.avi");
  EXPECT_EQ(missing.GetProgress(), -1);
  EXPECT_EQ(missing.ErrorCode(), 0);
}

TEST(AviWalker, WaveFileIsNotAviButLeavesNoCode) {
  CapturedOutput output;
  AVIRiffParser walker(FixturePath("wav-pcm.wav"));
  EXPECT_EQ(output.Take(), "\nfailure: not avi(x)\n");
  EXPECT_EQ(walker.ErrorCode(), 0);
  EXPECT_EQ(walker.GetProgress(), -1);
}

// --- built RIFF files ------------------------------------------------------------------------

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A chunk with its pad byte; `declared` overrides the size field.
std::string Chunk(const std::string& id, const std::string& payload, int64_t declared = -1) {
  std::string chunk = id + Le32(static_cast<uint32_t>(declared >= 0 ? declared : static_cast<int64_t>(payload.size()))) + payload;
  if (payload.size() % 2 == 1) chunk += '\0';
  return chunk;
}

std::string List(const std::string& type, const std::string& content) {
  return "LIST" + Le32(static_cast<uint32_t>(content.size() + 4)) + type + content;
}

std::string Riff(const std::string& form, const std::string& content, int64_t declared = -1) {
  return "RIFF" + Le32(static_cast<uint32_t>(declared >= 0 ? declared : static_cast<int64_t>(content.size() + 4))) + form +
         content;
}

std::string Avi(const std::string& movi) {
  return Riff("AVI ", List("hdrl", Chunk("avih", std::string(56, '\0'))) + List("movi", movi) +
                          Chunk("idx1", std::string(16, '\0')));
}


// A walk of built bytes; a whole walk is also compared with one that streams the file.
struct Walked {
  testsupport::TempDir dir;
  std::string path;
  std::string output;
  std::unique_ptr<AVIRiffParser> walker;
  explicit Walked(const std::string& bytes, bool walk = true) : path(dir.Write("built.avi", bytes)) {
    {
      CapturedOutput captured;
      walker = std::make_unique<AVIRiffParser>(path);
      if (walk) WalkAll(*walker);
      output = captured.Take();
    }
    if (walk) {
      AVIRiffParser held(path, true);
      WalkAll(held);
      EXPECT_EQ(held.HeldOutput(), output);
      ExpectTheSameWalkWhenStreamed(path, held);
    }
  }
};

TEST(AviWalker, CountsSizesWithoutPadAndCapturesAudio) {
  const std::string audio(1001, '\x11');
  Walked file(Avi(Chunk("00dc", std::string(1001, 'v')) + Chunk("01wb", audio) + Chunk("00dc", "") +
                  Chunk("JUNK", std::string(10, 'j')) + Chunk("01wb", "ab")));
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 1001);
  EXPECT_EQ(file.walker->StreamBytes(1), 1003);
  const auto* capture = file.walker->StreamCapture(1);
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(capture->count, 1003u);
  EXPECT_EQ(std::string(capture->bytes.begin(), capture->bytes.begin() + 1003), audio + "ab");
}

TEST(AviWalker, ReversedIdentifiersRecListsAndIndexChunks) {
  const std::string rec = List("rec ", Chunk("dc00", "abc") + Chunk("wb01", "xy"));
  Walked file(Avi(rec + Chunk("ix00", std::string(32, '\0')) + rec + Chunk("sb02", "s")));
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 6);
  EXPECT_EQ(file.walker->StreamBytes(1), 4);
  EXPECT_EQ(file.walker->StreamBytes(2), 1);
  EXPECT_NE(file.walker->StreamCapture(1), nullptr);
  EXPECT_EQ(file.walker->StreamCapture(0), nullptr);
}

TEST(AviWalker, CaptureStopsAt256KiBAndTheRestIsSkipped) {
  Walked file(Avi(Chunk("01wb", std::string(300000, 'a')) + Chunk("01wb", std::string(100, 'b')) +
                  Chunk("00dc", "v")));
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->StreamBytes(1), 300100);
  EXPECT_EQ(file.walker->StreamBytes(0), 1);
  EXPECT_EQ(file.walker->StreamCapture(1)->count, AVIRiffParser::kCaptureBytes);
}

TEST(AviWalker, UnknownIdentifierPrintsItsExactBytesSafely) {
  struct Case {
    std::string id;
    std::string shown;
  } cases[] = {{"abcd", "abcd [61 62 63 64]"},
               {std::string("a\x80\x1B\x00", 4), std::string("a\x80..", 4) + " [61 80 1B 00]"},
               {"10dc", "10dc [31 30 64 63]"}};
  for (const Case& c : cases) {
    const std::string movi = Chunk("00dc", "vv") + Chunk(c.id, std::string(7, 'x'));
    const std::string bytes = Avi(movi);
    Walked file(bytes);
    const size_t after = bytes.find(c.id, 100) + 8;  // just after the unknown chunk's head
    char position[32];
    std::snprintf(position, sizeof position, " @ %08X : ", static_cast<unsigned>(after));
    EXPECT_EQ(file.output, position + c.shown.substr(0, 4) + " (8)" + c.shown.substr(4) + "\nfailure: stream not found\n");
    EXPECT_EQ(file.walker->ErrorCode(), -7);
    EXPECT_EQ(file.walker->MoviTotal(), 0);
    EXPECT_EQ(file.walker->StreamBytes(0), 2);  // what came before stays
  }
}

TEST(AviWalker, SizesPastTheMoviOrTheFileEndTheWalk) {
  {
    Walked file(Avi(Chunk("00dc", "v") + Chunk("00dc", "tiny", 0xFFFFFFF8)));
    EXPECT_EQ(file.walker->ErrorCode(), -12);
    EXPECT_EQ(file.output, "\nfailure: chunk size out of range\n");
  }
  {
    // The movi list claims more than the file has: the data itself is missing.
    std::string bytes = Riff("AVI ", List("hdrl", "") + "LIST" + Le32(100000) + "movi" + Chunk("00dc", "v") +
                                         "01wb" + Le32(5000) + "short");
    Walked file(bytes);
    EXPECT_EQ(file.walker->ErrorCode(), -8);
  }
  {
    std::string bytes = Riff("AVI ", List("hdrl", "") + "LIST" + Le32(100000) + "movi" + Chunk("00dc", "v") +
                                         "00dc" + Le32(5000) + "short");
    Walked file(bytes);
    EXPECT_EQ(file.walker->ErrorCode(), -11);
  }
  {
    // A clean end of the file inside the movi data.
    std::string bytes = Riff("AVI ", List("hdrl", "") + "LIST" + Le32(100000) + "movi" + Chunk("00dc", "v"));
    Walked file(bytes);
    EXPECT_EQ(file.walker->ErrorCode(), -6);
    EXPECT_EQ(file.output, "\nfailure: read stream\n");
    EXPECT_EQ(file.walker->StreamBytes(0), 1);
  }
}

TEST(AviWalker, HeaderChunkSizesNeverLoopOrLeaveTheRiff) {
  {
    // 0xFFFFFFF8 before movi: as a signed skip it would step back onto the same chunk.
    Walked file(Riff("AVI ", Chunk("JUNK", "", 0xFFFFFFF8) + List("movi", Chunk("00dc", "v"))));
    EXPECT_EQ(file.output, "\nfailure: read aseek movi\n");
    EXPECT_EQ(file.walker->MoviTotal(), 0);
    EXPECT_EQ(file.walker->ErrorCode(), 0);  // header codes are printed, not kept
  }
  {
    // Zero-size and odd chunks before movi are stepped over without their pad byte.
    Walked file(Riff("AVI ", "JUNK" + Le32(0) + "odd1" + Le32(1) + "x" + List("movi", Chunk("00dc", "vv"))));
    EXPECT_EQ(file.output, "");
    EXPECT_EQ(file.walker->StreamBytes(0), 2);
  }
  {
    // A menu RIFF is stepped over to the AVI one.
    Walked file(Riff("menu", std::string(20, 'm')) + Avi(Chunk("00dc", "vvv")));
    EXPECT_EQ(file.output, "");
    EXPECT_EQ(file.walker->StreamBytes(0), 3);
  }
  {
    Walked file(std::string("RIFF\x04"));
    EXPECT_EQ(file.output, "\nfailure: read start\n");
  }
}

// The movi content of a file ffmpeg wrote, to copy into extension RIFFs.
std::string MoviContentOf(const std::string& original) {
  const size_t movi = original.find("movi");
  if (movi == std::string::npos || movi < 4) return {};
  const uint32_t listSize = static_cast<uint8_t>(original[movi - 4]) | static_cast<uint8_t>(original[movi - 3]) << 8 |
                            static_cast<uint8_t>(original[movi - 2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(original[movi - 1])) << 24;
  return original.substr(movi + 4, listSize - 4);
}

// An OpenDML file: the extension RIFF starts where the first one ends; the first movi
// is walked in the constructor, the steps cover the extension.
TEST(AviWalker, OpenDmlExtensionRiffIsWalkedFromItsAbsoluteOffset) {
  const std::string first = Avi(Chunk("00dc", std::string(100, 'v')) + Chunk("01wb", std::string(50, 'a')));
  const std::string extension =
      Riff("AVIX", List("movi", Chunk("00dc", std::string(300, 'w')) + Chunk("01wb", std::string(70, 'b')) +
                                    Chunk("JUNK", std::string(first.size() * 3, 'j'))));
  Walked file(first + extension, false);
  EXPECT_EQ(file.walker->SecondRiffOffset(), static_cast<int64_t>(first.size()));
  EXPECT_EQ(file.walker->StreamBytes(0), 100);
  EXPECT_GT(file.walker->MoviRemaining(), 0);
  WalkAll(*file.walker);
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 400);
  EXPECT_EQ(file.walker->StreamBytes(1), 120);
  EXPECT_EQ(file.walker->StreamCapture(1)->count, 120u);
}

// ffmpeg's movi copied into extension RIFFs of the same size as the first one (as an
// OpenDML file of several GiB has them): every RIFF of the chain counts.
TEST(AviWalker, EveryExtensionRiffOfTheChainIsWalked) {
  const std::string path = FixturePath("avi-xvid-mp3.avi");
  const std::string original = testsupport::ReadFile(path);
  const std::string moviContent = MoviContentOf(original);
  ASSERT_FALSE(moviContent.empty());
  const std::string extension = Riff("AVIX", List("movi", moviContent));
  const int64_t video = FfprobeBytes(path, "v:0");
  const int64_t audio = FfprobeBytes(path, "a:0");
  for (int extensions : {1, 3}) {
    std::string bytes = original;
    for (int i = 0; i < extensions; ++i) bytes += extension;
    Walked file(bytes);
    EXPECT_EQ(file.output, "") << extensions;
    EXPECT_EQ(file.walker->RiffCount(), 1 + extensions);
    EXPECT_EQ(file.walker->SecondRiffOffset(), static_cast<int64_t>(original.size()));
    EXPECT_EQ(file.walker->ErrorCode(), 0);
    EXPECT_LE(file.walker->MoviRemaining(), 0);
    EXPECT_EQ(file.walker->StreamBytes(0), (1 + extensions) * video);
    EXPECT_EQ(file.walker->StreamBytes(1), (1 + extensions) * audio);
  }
}

// A chain ends where no extension RIFF starts; one that is damaged ends the walk with
// the codes of the headers or of the movi walk.
TEST(AviWalker, DamagedOrMissingChainLinks) {
  const std::string first = Avi(Chunk("00dc", std::string(100, 'v')) + Chunk("01wb", std::string(50, 'a')));
  const std::string second = Riff("AVIX", List("movi", Chunk("00dc", std::string(30, 'w'))));
  {
    // Other bytes after the RIFF (a tag, a RIFF of another form) are no link.
    for (const std::string& tail : {std::string(5000, 'z'), std::string("TAG") + std::string(125, ' '),
                                    Riff("AVI ", List("movi", Chunk("00dc", "x")))}) {
      Walked file(first + tail);
      EXPECT_EQ(file.walker->RiffCount(), 1);
      EXPECT_EQ(file.walker->SecondRiffOffset(), 0);
      EXPECT_EQ(file.output, "");
      EXPECT_GT(file.walker->MoviTotal(), 0);
      EXPECT_EQ(file.walker->StreamBytes(0), 100);
    }
  }
  {
    // An extension without movi: its header code is printed, not kept, and the file
    // has no movi data left to report.
    Walked file(first + Riff("AVIX", List("odml", std::string(8, 'o'))));
    EXPECT_EQ(file.output, "\nfailure: read list\n");
    EXPECT_EQ(file.walker->ErrorCode(), 0);
    EXPECT_EQ(file.walker->MoviTotal(), 0);
    EXPECT_EQ(file.walker->StreamBytes(0), 100);
  }
  {
    // The last extension cut short, as an unfinished download leaves it.
    std::string bytes = first + second + second;
    bytes.resize(bytes.size() - 20);
    Walked file(bytes);
    EXPECT_EQ(file.walker->RiffCount(), 3);
    EXPECT_EQ(file.walker->ErrorCode(), -11);
    EXPECT_EQ(file.walker->StreamBytes(0), 160);
  }
  {
    // A size that points past the file: no next link, the walk of this RIFF ends
    // with the file.
    Walked file(first + Riff("AVIX", List("movi", Chunk("00dc", std::string(30, 'w'))), 0xFFFFFFF0));
    EXPECT_EQ(file.walker->RiffCount(), 2);
    EXPECT_EQ(file.walker->ErrorCode(), 0);
    EXPECT_EQ(file.walker->StreamBytes(0), 130);
  }
}

// What the header walk before movi does, one 8-byte head (and its type word) at a
// time as it always has: the reference for the pass over runs of zeros.
std::string HeaderWalkOutcome(const std::string& bytes, int64_t riffEnd) {
  const auto size = static_cast<int64_t>(bytes.size());
  const int64_t limit = std::min(riffEnd, size);
  for (int64_t p = 12;;) {
    if (p + 8 > size) return "\nfailure: read list\n";
    if (p + 12 > size) return "\nfailure: read type\n";
    if (bytes.compare(static_cast<size_t>(p + 8), 4, "movi") == 0) return "movi@" + std::to_string(p);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + p + 4);
    const int64_t next = p + 8 + (int64_t{b[0]} | int64_t{b[1]} << 8 | int64_t{b[2]} << 16 | int64_t{b[3]} << 24);
    if (next > limit) return "\nfailure: read aseek movi\n";
    p = next;
  }
}

// A walk that ends as the head-by-head walk says: silent with the one chunk of stream 0
// counted when that walk reached movi, else its message and no movi data.
void ExpectHeaderWalkOutcome(const Walked& file, const std::string& expected, const std::string& label) {
  if (expected.starts_with("movi@")) {
    EXPECT_EQ(file.output, "") << label;
    EXPECT_GT(file.walker->MoviTotal(), 0) << label;
    EXPECT_EQ(file.walker->StreamBytes(0), 10) << label;
  } else {
    EXPECT_EQ(file.output, expected) << label;
    EXPECT_EQ(file.walker->MoviTotal(), 0) << label;
  }
}

// Zeros after the header list (a preallocated file not yet written, a damaged one):
// the walk passes them in blocks and ends as the walk head by head would.
TEST(AviWalker, ZerosBeforeMoviArePassedInBlocks) {
  const std::string head = List("hdrl", Chunk("avih", std::string(56, '\1')));
  const std::string movi = List("movi", Chunk("00dc", std::string(10, 'v')));
  struct Case {
    size_t zeros;
    std::string after;
    bool fullRiffSize;  // the RIFF's size 0xFFFFFFFF, as a preallocating program writes it
  } cases[] = {
      {3 << 20, "", true},        {(3 << 20) + 3, "", true},      {(1 << 20) + 5, "", true},
      {(4 << 20) + 1, "", false}, {4 << 20, movi, false},         {(4 << 20) + 4, movi, true},
      {(4 << 20) + 2, movi, true}, {600, movi, false},            {(2 << 20) + 6, "JUNK", true},
  };
  for (const Case& c : cases) {
    std::string content = head + std::string(c.zeros, '\0') + c.after;
    const std::string bytes = Riff("AVI ", content, c.fullRiffSize ? int64_t{0xFFFFFFFF} : int64_t{-1});
    const int64_t riffEnd = c.fullRiffSize ? int64_t{0xFFFFFFFF} + 8 : static_cast<int64_t>(bytes.size());
    const std::string expected = HeaderWalkOutcome(bytes, riffEnd);
    Walked file(bytes);
    const std::string label = std::to_string(c.zeros) + " then " + std::to_string(c.after.size());
    ExpectHeaderWalkOutcome(file, expected, label);
    // Megabytes of zeros, never a read per head.
    EXPECT_LT(file.walker->FileReads(), 100) << label;
  }
}

// A sparse file of 1 GiB with only its head written: the hole is passed without a
// read per head (and without reading the hole where the file system knows it).
TEST(AviWalker, HoleAfterTheHeadersOfAPreallocatedFile) {
  testsupport::TempDir dir;
  const std::string bytes = Riff("AVI ", List("hdrl", Chunk("avih", std::string(56, '\1'))), 0xFFFFFFFF);
  const std::string path = dir.Write("sparse.avi", bytes);
  ASSERT_EQ(truncate(path.c_str(), int64_t{1} << 30), 0);
  CapturedOutput captured;
  AVIRiffParser walker(path);
  const std::string output = captured.Take();
  // The zeros start 88 bytes in, a multiple of 8 heads before the end of the file: the
  // last head is whole, its type word is not.
  EXPECT_EQ(output, "\nfailure: read type\n");
  EXPECT_EQ(walker.MoviTotal(), 0);
  EXPECT_LT(walker.FileReads(), 100);
}

// A hundred thousand zero-size chunks: each is counted (as 0 bytes), their heads come out
// of the read buffer.
TEST(AviWalker, ManyZeroSizeChunksAreReadThroughTheBuffer) {
  std::string movi;
  for (int i = 0; i < 100000; ++i) movi += Chunk("00dc", "");
  movi += Chunk("01wb", std::string(100, 'a'));
  Walked file(Avi(movi));
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_LE(file.walker->MoviRemaining(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 0);
  EXPECT_EQ(file.walker->StreamBytes(1), 100);
  // 800 KB of heads in 64 KiB reads.
  EXPECT_LT(file.walker->FileReads(), 20);
}

// A run of one head that moves the walk by its 8 bytes alone (empty chunks, LIST heads)
// is passed in the buffer, yet every step still walks exactly its 160 chunks (what ten
// steps of a skip-mode run count depends on it), and the run stops where the head
// changes or the movi ends.
TEST(AviWalker, ARunOfOneHeadKeepsEveryStepAtItsChunkCount) {
  std::string movi;
  for (int i = 0; i < 1000; ++i) movi += Chunk("00dc", "");
  for (int i = 0; i < 100; ++i) movi += "LIST" + Le32(4);
  movi += Chunk("01wb", "ab");
  Walked file(Avi(movi), false);
  const int64_t total = file.walker->MoviTotal();
  ASSERT_GT(total, 8 * 1100);
  for (int step = 1; step <= 6; ++step) {
    ASSERT_GE(file.walker->GetProgress(), 0);
    EXPECT_EQ(file.walker->MoviRemaining(), total - 8 * 160 * step) << "step " << step;
  }
  WalkAll(*file.walker);
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_LE(file.walker->MoviRemaining(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 0);
  EXPECT_EQ(file.walker->StreamBytes(1), 2);
  ASSERT_NE(file.walker->StreamCapture(1), nullptr);
  EXPECT_EQ(file.walker->StreamCapture(1)->count, 2u);

  // The movi ends in the middle of a run: the walk ends there too.
  std::string run;
  for (int i = 0; i < 500; ++i) run += Chunk("00dc", "");
  Walked cut(Riff("AVI ", List("hdrl", Chunk("avih", std::string(56, '\0'))) + "LIST" + Le32(4 + 8 * 300) + "movi" +
                              run + Chunk("01wb", "ab")),
             false);
  const int64_t cutTotal = cut.walker->MoviTotal();
  ASSERT_EQ(cutTotal, 8 * 300);
  ASSERT_GE(cut.walker->GetProgress(), 0);
  EXPECT_EQ(cut.walker->MoviRemaining(), cutTotal - 8 * 160);
  WalkAll(*cut.walker);
  EXPECT_EQ(cut.walker->MoviRemaining(), 0);
  EXPECT_EQ(cut.walker->StreamBytes(1), 0);
}

// Reads of a file fail in [offset, offset + length) while this lives (sectors the disk
// cannot read).
class ReadFault {
 public:
  ReadFault(const std::string& path, int64_t offset, int64_t length) {
    EXPECT_TRUE(file_handle_testing::FailReadsFrom(path, offset, length));
  }
  ~ReadFault() { file_handle_testing::ClearReadFault(); }
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;
};

// A preallocated file whose zeros run to its end ends its header walk with "read type"
// (the last head is whole, its type word is not). When reads of a few sectors inside
// the zeros fail, the walk must not pass the rest as zeros and end as that sound file
// does: it reads where the failure is and says so, reading small and streaming.
TEST(AviWalker, AReadErrorInsideZerosIsNoZeros) {
  testsupport::TempDir dir;
  const std::string head = List("hdrl", Chunk("avih", std::string(56, '\1')));
  const std::string bytes = Riff("AVI ", head + std::string(2 << 20, '\0'), 0xFFFFFFFF);
  const std::string path = dir.Write("faulty.avi", bytes);
  const int64_t zerosStart = 12 + static_cast<int64_t>(head.size());
  for (AVIRiffParser::Reading reading : {AVIRiffParser::Reading::Adaptive, AVIRiffParser::Reading::Stream}) {
    AVIRiffParser sound(path, true, reading);
    EXPECT_EQ(sound.HeldOutput(), "\nfailure: read type\n");
    // The failing place inside a head's 8 bytes (a failure in a type word ends the walk
    // with "read type" either way).
    for (int64_t inHead : {4, 7}) {
      const int64_t at = zerosStart + 8 * 200000 + inHead;
      ReadFault fault(path, at, 4096);
      AVIRiffParser walker(path, true, reading);
      EXPECT_EQ(walker.HeldOutput(), "\nfailure: read list\n") << at;
      EXPECT_EQ(walker.MoviTotal(), 0);
    }
  }
}

// Zeros broken now and then by a stray byte (a sparse or preallocated region): each
// run is passed at once, the walk ends exactly as the walk head by head would (the
// byte in an identifier, in a size, in a type word; aligned with the heads or not),
// and it reads no head of the runs one by one.
TEST(AviWalker, ZerosBrokenByStrayBytesArePassedRunByRun) {
  const std::string head = List("hdrl", Chunk("avih", std::string(56, '\1')));
  const std::string movi = List("movi", Chunk("00dc", std::string(10, 'v')));
  constexpr size_t kRegion = 4 << 20;
  constexpr size_t kPeriod = 512 << 10;
  struct Case {
    size_t offset;  // from a head of the walk
    char byte;
    bool withMovi;
    bool fullRiffSize;
    size_t zerosAfterRiff;  // the RIFF ends in zeros that go on after it
  } cases[] = {
      {0, 'x', true, true, 0},   {0, 'x', false, true, 0},    {3, 'x', true, false, 0},
      {4, '\x01', true, true, 0}, {5, '\x01', false, true, 0}, {8, 'x', true, false, 0},
      {7, '\x80', true, true, 0}, {1, '\x80', false, false, 0}, {0, 'x', false, false, 64},
      {2, 'x', false, false, 3},
  };
  for (const Case& c : cases) {
    std::string zeros(kRegion, '\0');
    for (size_t at = kPeriod; at + 16 < kRegion; at += kPeriod) zeros[at + c.offset] = c.byte;
    const std::string bytes = Riff("AVI ", head + zeros + (c.withMovi ? movi : ""), c.fullRiffSize ? int64_t{0xFFFFFFFF} : int64_t{-1}) +
                              std::string(c.zerosAfterRiff, '\0');
    const int64_t riffEnd =
        c.fullRiffSize ? int64_t{0xFFFFFFFF} + 8 : static_cast<int64_t>(bytes.size() - c.zerosAfterRiff);
    const std::string expected = HeaderWalkOutcome(bytes, riffEnd);
    Walked file(bytes);
    const std::string label = std::to_string(c.offset) + " " + std::to_string(static_cast<uint8_t>(c.byte)) + " " +
                              std::to_string(c.withMovi) + std::to_string(c.fullRiffSize) + " " +
                              std::to_string(c.zerosAfterRiff) + " " + expected;
    ExpectHeaderWalkOutcome(file, expected, label);
    // Eight runs: a few heads each, not the half million a walk head by head reads;
    // and fewer reads than a walk through the read buffer needs for the region.
    EXPECT_LT(file.walker->HeadsRead(), 100) << label;
    EXPECT_LT(file.walker->FileReads(), static_cast<int64_t>(kRegion / AVIRiffParser::kReadBufferBytes)) << label;
  }
}

// One RIFF of a chain whose links overlap: its movi claims nearly 4 GiB and ends with a
// JUNK chunk whose 24 bytes are the next RIFF's head and that RIFF's movi head, so
// the RIFF ends inside the JUNK chunk. The last RIFF is whole.
std::string OverlappingChain(int riffs) {
  auto heads = [&](int k) {
    const bool last = k == riffs - 1;
    return "RIFF" + Le32(last ? 28 : 36) + (k == 0 ? "AVI " : "AVIX") + "LIST" + Le32(last ? 16 : 0xFFFFFFF0) + "movi";
  };
  std::string bytes = heads(0);
  for (int k = 0; k < riffs; ++k) {
    bytes += Chunk("00dc", "vvvv");
    if (k + 1 < riffs) bytes += "JUNK" + Le32(24) + heads(k + 1);
  }
  return bytes;
}

// Each RIFF's walk ends with its own RIFF: every chunk is walked and counted once, and
// the heads read grow with the RIFFs, not with their square.
TEST(AviWalker, OverlappingChainLinksWalkEachChunkOnce) {
  for (int riffs : {2, 30, 1000}) {
    Walked file(OverlappingChain(riffs));
    EXPECT_EQ(file.output, "") << riffs;
    EXPECT_EQ(file.walker->RiffCount(), riffs);
    EXPECT_EQ(file.walker->ErrorCode(), 0);
    EXPECT_EQ(file.walker->StreamBytes(0), 4 * riffs);
    EXPECT_LE(file.walker->HeadsRead(), 3 * riffs + 2) << riffs;
  }
}

// An OpenDML file whose last RIFF has an empty movi (a recorder stopped right after
// it began a RIFF) keeps the counts of the RIFFs before it for the fill; an error in
// the walk of the last movi leaves no movi data, as it always has.
TEST(AviWalker, AnEmptyLastMoviKeepsTheCountsBeforeIt) {
  const std::string first = Avi(Chunk("00dc", std::string(100, 'v')) + Chunk("01wb", std::string(50, 'a')));
  const std::string emptyTail = "RIFF" + Le32(16) + "AVIX" + "LIST" + Le32(4) + "movi";
  struct Case {
    std::string bytes;
    bool counts;
    int code;
  } cases[] = {
      {first + emptyTail, true, 0},
      {first + Riff("AVIX", List("movi", Chunk("00dc", std::string(30, 'w')))) + emptyTail, true, 0},
      {first + Riff("AVIX", List("movi", Chunk("abcd", "x"))), false, -7},
      {first, true, 0},
      {Riff("AVI ", List("hdrl", "") + List("movi", "")), false, 0},
  };
  for (const Case& c : cases) {
    Walked file(c.bytes);
    const AviWalkerCounts counts = file.walker->Counts();
    EXPECT_EQ(counts.moviTotal > 0 || counts.anyRiffHadMovi, c.counts) << c.bytes.size();
    EXPECT_EQ(file.walker->ErrorCode(), c.code);
    EXPECT_LE(counts.moviRemaining, 0);
  }
  Walked empty(first + emptyTail);
  EXPECT_EQ(empty.walker->MoviTotal(), 0);
  EXPECT_EQ(empty.walker->StreamBytes(0), 100);
  EXPECT_EQ(empty.walker->StreamBytes(1), 50);
}

// On an ffmpeg file the buffer serves the small audio chunks' heads: fewer reads than
// chunks, the same counts as ffprobe (the fixture walks above).
TEST(AviWalker, ReadBufferSavesReadsOnInterleavedChunks) {
  const std::string path = FixturePath("avi-xvid-mp3.avi");
  AVIRiffParser walker(path);
  WalkAll(walker);
  const std::string moviContent = MoviContentOf(testsupport::ReadFile(path));
  int chunks = 0;
  for (size_t p = 0; p + 8 <= moviContent.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(moviContent.data() + p + 4);
    const uint32_t size = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    p += moviContent.compare(p, 4, "LIST") == 0 ? 12 : 8 + size + (size & 1);
    ++chunks;
  }
  EXPECT_EQ(walker.ErrorCode(), 0);
  EXPECT_LT(walker.FileReads(), chunks);
}

// A file that is not in the page cache is read as one stream of large blocks, the way
// the disk serves it best: about one read per block of the file instead of one or more
// per chunk, and the walk finds the same.
TEST(AviWalker, AFileNotInThePageCacheIsReadAsOneStream) {
  std::string movi;
  for (int i = 0; i < 2000; ++i) movi += Chunk("00dc", std::string(20000, 'v')) + Chunk("01wb", std::string(600, 'a'));
  testsupport::TempDir dir;
  const std::string bytes = Avi(movi);
  const std::string path = dir.Write("cold.avi", bytes);
  AVIRiffParser cached(path, true);
  WalkAll(cached);
  ASSERT_EQ(cached.ErrorCode(), 0);
  EXPECT_GT(cached.FileReads(), 1000);
  if (!testsupport::DropFromPageCache(path)) GTEST_SKIP() << "the page cache keeps this file";
  AVIRiffParser cold(path, true);
  WalkAll(cold);
  // The kernel's read-ahead, started by the first reads, may serve the walk's first
  // megabytes before a read waits (on a busy machine it runs further ahead of a slowed
  // walk); from the first read that waits, the rest of the file is one stream.
  const AVIRiffParser::StreamStart start = cold.StreamStartedAt();
  ASSERT_GE(start.offset, 0) << "no read waited, and the walk never streamed";
  const auto rest = static_cast<int64_t>(bytes.size()) - start.offset;
  const int64_t blocks = (rest + static_cast<int64_t>(AVIRiffParser::kStreamReadBytes) - 1) /
                         static_cast<int64_t>(AVIRiffParser::kStreamReadBytes);
  EXPECT_LE(cold.FileReads() - start.reads, blocks + 20) << "stream from " << start.offset;
  // A walk that read most of the file before it waited did not stream it.
  EXPECT_LT(start.offset, static_cast<int64_t>(bytes.size()) / 2);
  ExpectTheSameWalk(cold, cached);
}

// Output held while the walker runs ahead of the library's answer: printed on release,
// never when the walker is dropped.
TEST(AviWalker, HeldOutputIsPrintedOnlyOnRelease) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("held.avi", Avi(Chunk("00dc", "vv") + Chunk("abcd", "x")));
  {
    CapturedOutput output;
    AVIRiffParser walker(path, true);
    WalkAll(walker);
    EXPECT_EQ(walker.ErrorCode(), -7);
    EXPECT_EQ(output.Take(), "");
  }
  CapturedOutput output;
  AVIRiffParser walker(path, true);
  WalkAll(walker);
  walker.ReleaseOutput();
  const std::string shown = output.Take();
  EXPECT_NE(shown.find("abcd (2) [61 62 63 64]\nfailure: stream not found\n"), std::string::npos) << shown;
}

}  // namespace
