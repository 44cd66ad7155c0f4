#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/Mp3VbrScan.h"
#include "media/AVIRiffParser.h"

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


struct Walked {
  testsupport::TempDir dir;
  std::string path;
  std::string output;
  std::unique_ptr<AVIRiffParser> walker;
  explicit Walked(const std::string& bytes, bool walk = true) : path(dir.Write("built.avi", bytes)) {
    CapturedOutput captured;
    walker = std::make_unique<AVIRiffParser>(path);
    if (walk) WalkAll(*walker);
    output = captured.Take();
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

// An OpenDML file: the first RIFF is less than a third of the file, so the extension
// RIFF that follows it is noted and its movi walked after the first one.
TEST(AviWalker, OpenDmlExtensionRiffIsWalkedFromItsAbsoluteOffset) {
  const std::string first = Avi(Chunk("00dc", std::string(100, 'v')) + Chunk("01wb", std::string(50, 'a')));
  const std::string extension =
      Riff("AVIX", List("movi", Chunk("00dc", std::string(300, 'w')) + Chunk("01wb", std::string(70, 'b')) +
                                    Chunk("JUNK", std::string(first.size() * 3, 'j'))));
  Walked file(first + extension, false);
  EXPECT_EQ(file.walker->SecondRiffOffset(), static_cast<int64_t>(first.size()));
  // The first movi was walked in the constructor; the steps cover the extension.
  EXPECT_EQ(file.walker->StreamBytes(0), 100);
  EXPECT_GT(file.walker->MoviRemaining(), 0);
  WalkAll(*file.walker);
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 400);
  EXPECT_EQ(file.walker->StreamBytes(1), 120);
  EXPECT_EQ(file.walker->StreamCapture(1)->count, 120u);
}

// The same with a real file: ffmpeg's movi copied into an extension RIFF, so the
// counts are twice what ffprobe says of the original.
TEST(AviWalker, OpenDmlCopyOfAnFfmpegFileCountsBothRiffs) {
  const std::string original = testsupport::ReadFile(FixturePath("avi-xvid-mp3.avi"));
  const size_t movi = original.find("movi");
  ASSERT_NE(movi, std::string::npos);
  const uint32_t listSize = static_cast<uint8_t>(original[movi - 4]) | static_cast<uint8_t>(original[movi - 3]) << 8 |
                            static_cast<uint8_t>(original[movi - 2]) << 16 |
                            static_cast<uint32_t>(static_cast<uint8_t>(original[movi - 1])) << 24;
  const std::string moviContent = original.substr(movi + 4, listSize - 4);
  const std::string extension =
      Riff("AVIX", List("movi", moviContent + Chunk("JUNK", std::string(original.size() * 3, 'j'))));
  Walked file(original + extension);
  EXPECT_EQ(file.walker->SecondRiffOffset(), static_cast<int64_t>(original.size()));
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  const std::string path = FixturePath("avi-xvid-mp3.avi");
  EXPECT_EQ(file.walker->StreamBytes(0), 2 * FfprobeBytes(path, "v:0"));
  EXPECT_EQ(file.walker->StreamBytes(1), 2 * FfprobeBytes(path, "a:0"));
}

TEST(AviWalker, LoneRiffSmallerThanAThirdFindsNoSecondRiff) {
  Walked file(Avi(Chunk("00dc", "v")) + std::string(5000, 'z'));
  EXPECT_GT(file.walker->SecondRiffOffset(), 0);
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(file.walker->ErrorCode(), 0);
  EXPECT_EQ(file.walker->MoviTotal(), 0);
  EXPECT_EQ(file.walker->StreamBytes(0), 1);
}

}  // namespace
