/*
 * Tests of the MPEG audio header parser, the CRC-16 check, the buffered file stream, its exception
 * and the frame walk. Header fields come from parameterised tables. CRC and stream tests write
 * bytes to a temporary file and open it through CMPEGAudioStream. Frame walk tests compare counts
 * and first-frame fields with what ffprobe and mediainfo report on fixture files. They also build
 * byte runs with gaps, free-format frames and frames of another stream to check how the walk steps
 * over them.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "MpegAudioBytes.h"
#include "TestSupport.h"
#include "audio/MPAException.h"
#include "audio/MPEGAudioFile.h"
#include "audio/MPEGAudioFrame.h"
#include "audio/MPEGAudioHeader.h"
#include "audio/MPEGAudioStream.h"

namespace {

using mpegtest::Frame;

using testsupport::FixturePath;

// --- headers ------------------------------------------------------------------------

struct HeaderCase {
  // Names the case in failure output and in the generated test name.
  const char* what;
  uint8_t b1, b2, b3;
  // version is 3 for MPEG-1, 2 for MPEG-2 and 0 for MPEG-2.5. layer counts from 0, so 2 is Layer
  // III. bound is 4 * (mode extension + 1) in joint stereo and 32 otherwise, e.g. 4 for extension
  // 0 and 12 for extension 2.
  int version, layer, bitrate, sampleRate, channelMode, bound;
  uint32_t frameSize;
};

// Frame sizes are those of ISO/IEC 11172-3 and 13818-3 (e.g. 417 bytes for 128 kbit/s
// at 44.1 kHz, Layer I slots of 4 bytes).
constexpr HeaderCase kHeaders[] = {
    {"mpeg1 layer3 128k", 0xFB, 0x90, 0x44, 3, 2, 128000, 44100, 1, 4, 417},
    {"mpeg1 layer3 128k padded", 0xFB, 0x92, 0x00, 3, 2, 128000, 44100, 0, 32, 418},
    {"mpeg1 layer3 160k", 0xFB, 0xA0, 0xC0, 3, 2, 160000, 44100, 3, 32, 522},
    {"mpeg1 layer2 192k 48k", 0xFD, 0xA4, 0x00, 3, 1, 192000, 48000, 0, 32, 576},
    {"mpeg1 layer1 32k", 0xFF, 0x10, 0x00, 3, 0, 32000, 44100, 0, 32, 32},
    {"mpeg2 layer3 64k 22k", 0xF3, 0x80, 0x00, 2, 2, 64000, 22050, 0, 32, 208},
    {"mpeg2 layer3 64k 22k padded", 0xF3, 0x82, 0x00, 2, 2, 64000, 22050, 0, 32, 209},
    {"mpeg2.5 layer3 32k 8k", 0xE3, 0x48, 0xC0, 0, 2, 32000, 8000, 3, 32, 288},
    {"mpeg2 layer1 joint mode ext 2", 0xF7, 0x10, 0x60, 2, 0, 32000, 22050, 1, 12, 68},
};

// gtest calls this to show a case by its name instead of its bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

class HeaderDecoding : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderDecoding, FieldsAndFrameSize) {
  const HeaderCase& c = GetParam();
  // Every header starts with the 0xFF sync byte.
  const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
  const CMPEGAudioHeader header(bytes);
  EXPECT_EQ(header.version, c.version);
  // lsf is set for every version but MPEG-1.
  EXPECT_EQ(header.lsf, c.version != 3);
  EXPECT_EQ(header.layer, c.layer);
  EXPECT_EQ(header.bitrate, c.bitrate);
  EXPECT_EQ(header.sampleRate, c.sampleRate);
  EXPECT_EQ(header.channelMode, c.channelMode);
  EXPECT_EQ(header.bound, c.bound);
  EXPECT_EQ(header.CalcFrameSize(), c.frameSize);
}

// Test names come from the case text with each non-alphanumeric character replaced by an
// underscore, e.g. "mpeg1_layer3_128k".
INSTANTIATE_TEST_SUITE_P(Tables, HeaderDecoding, ::testing::ValuesIn(kHeaders),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

struct BadHeader {
  const char* what;
  uint8_t b1, b2, b3;
  CMPAException::ErrorID code;
};

// The last two rows are Layer II bit rates that the standard forbids in the given channel mode.
constexpr BadHeader kBadHeaders[] = {
    {"reserved version", 0xEB, 0x90, 0x00, CMPAException::HeaderCorrupt},
    {"reserved layer", 0xF9, 0x90, 0x00, CMPAException::HeaderCorrupt},
    {"bit-rate index 15", 0xFB, 0xF0, 0x00, CMPAException::HeaderCorrupt},
    {"free format", 0xFB, 0x00, 0x00, CMPAException::FreeBitrate},
    {"sample-rate index 3", 0xFB, 0x9C, 0x00, CMPAException::HeaderCorrupt},
    {"reserved emphasis", 0xFB, 0x90, 0x02, CMPAException::HeaderCorrupt},
    {"layer2 32k stereo", 0xFD, 0x10, 0x00, CMPAException::HeaderCorrupt},
    {"layer2 224k mono", 0xFD, 0xB0, 0xC0, CMPAException::HeaderCorrupt},
};

TEST(HeaderDecoding, RejectsWhatTheStandardForbids) {
  for (const BadHeader& c : kBadHeaders) {
    const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
    // The constructor throws on a bad header; reaching the next line means the header was
    // accepted.
    try {
      CMPEGAudioHeader header(bytes);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const CMPAException& error) {
      EXPECT_EQ(error.GetErrorID(), c.code) << c.what;
    }
  }
  // The same Layer II rates are fine in the other channel mode.
  const uint8_t mono32[4] = {0xFF, 0xFD, 0x10, 0xC0};
  const uint8_t stereo224[4] = {0xFF, 0xFD, 0xB0, 0x00};
  EXPECT_NO_THROW(CMPEGAudioHeader{mono32});
  EXPECT_NO_THROW(CMPEGAudioHeader{stereo224});
}

TEST(HeaderDecoding, MatchesStreamComparesVersionLayerRateEmphasisAndMono) {
  const uint8_t a[4] = {0xFF, 0xFB, 0x90, 0x00};
  // Differs from the first header in bit rate, padding and channel mode, yet belongs to the same
  // stream; mono and MPEG-2 do not.
  const uint8_t otherRateSameStream[4] = {0xFF, 0xFB, 0xA2, 0x40};  // bit rate, padding, joint
  const uint8_t mono[4] = {0xFF, 0xFB, 0x90, 0xC0};
  const uint8_t mpeg2[4] = {0xFF, 0xF3, 0x90, 0x00};
  EXPECT_TRUE(CMPEGAudioHeader(a).MatchesStream(CMPEGAudioHeader(otherRateSameStream)));
  EXPECT_FALSE(CMPEGAudioHeader(a).MatchesStream(CMPEGAudioHeader(mono)));
  EXPECT_FALSE(CMPEGAudioHeader(a).MatchesStream(CMPEGAudioHeader(mpeg2)));
}

// --- CRC ------------------------------------------------------------------------------

TEST(Crc16, IsTheStandardCrcOverTheProtectedBits) {
  // Bits 0-15 and 32-47 are left out, so the computed bytes are "123456789": the check
  // value of CRC-16 with polynomial 0x8005, start 0xFFFF, no reflection, is 0xAEE7.
  const std::string bytes = std::string("\xFF\xFF", 2) + "12" + std::string("\xAA\xBB", 2) + "3456789";
  // The length is given in bits: 13 bytes are 104 bits.
  EXPECT_EQ(ComputeCRC16(reinterpret_cast<const uint8_t*>(bytes.data()), 8 * 13), 0xAEE7);
}

// A Layer I frame with CRC whose protected bits are `bits`; the stored CRC is right.
std::vector<uint8_t> LayerIFrameWithCrc(uint8_t b3, uint32_t bits) {
  // 0xFE clears the protection bit, which means a CRC follows the header; 64 bytes leave room for
  // the 304 protected bits.
  auto frame = Frame(0xFE, 0x10, b3, 64, 0x5A);  // MPEG-1 Layer I with CRC; room for every protected bit
  // ComputeCRC16 skips bits 32-47, so the CRC can be computed before it is stored there,
  // big-endian, in bytes 4 and 5.
  const uint16_t crc = ComputeCRC16(frame.data(), bits);
  frame[4] = static_cast<uint8_t>(crc >> 8);
  frame[5] = static_cast<uint8_t>(crc);
  return frame;
}

class TempFile {
 public:
  // dir_ is declared before path_, so the directory exists before the file is written into it. It
  // also lives as long as the path does.
  explicit TempFile(const std::vector<uint8_t>& bytes) : path_(dir_.Write("audio.mp3", mpegtest::AsString(bytes))) {}
  const std::string& path() const { return path_; }

 private:
  // Owns the temporary directory for the object's lifetime.
  testsupport::TempDir dir_;
  std::string path_;
};

bool VerifyFirstFrame(const std::vector<uint8_t>& bytes) {
  TempFile file(bytes);
  uint32_t size = 0;
  // size receives the file's length.
  CMPEGAudioStream stream(file.path(), size);
  // Checks the frame at offset 0.
  return CMPEGAudioFrame(&stream, 0).VerifyCRC();
}

TEST(Crc16, LayerIStereoCovers304BitsAndJointStereoFollowsTheBound) {
  struct Case {
    uint8_t b3;
    uint32_t bits;
  } cases[] = {{0x00, 304}, {0x40, 192}, {0xC0, 176}};  // stereo, joint with mode ext 0, mono
  for (const Case& c : cases) {
    auto frame = LayerIFrameWithCrc(c.b3, c.bits);
    EXPECT_TRUE(VerifyFirstFrame(frame)) << c.bits;
    auto changedInside = frame;
    // Flips the last protected bit: for 304 bits that is byte 37, mask 0x01.
    changedInside[(c.bits - 1) / 8] ^= static_cast<uint8_t>(0x80 >> ((c.bits - 1) % 8));
    EXPECT_FALSE(VerifyFirstFrame(changedInside)) << c.bits;
    auto changedOutside = frame;
    // Flips the first bit past the protected range, which must not change the result.
    changedOutside[c.bits / 8] ^= static_cast<uint8_t>(0x80 >> (c.bits % 8));
    EXPECT_TRUE(VerifyFirstFrame(changedOutside)) << c.bits;
  }
}

TEST(Crc16, FrameWithoutCrcIsNotVerifiedAndLayerIIIIsTakenAsRight) {
  // 0xFB has no CRC, so nothing is verified; 0xFA has a CRC, but in Layer III it is taken as
  // right.
  EXPECT_FALSE(VerifyFirstFrame(Frame(0xFB, 0x90, 0x00, 417)));
  EXPECT_TRUE(VerifyFirstFrame(Frame(0xFA, 0x90, 0x00, 417)));
}

// --- stream and exception ------------------------------------------------------------

TEST(MpegAudioStream, MissingFileThrowsWithTheSystemErrorOfTheOpen) {
  const std::string path = "/nonexistent-kestro/missing.mp3";
  // errno is cleared so the ENOENT seen later can only come from the open.
  errno = 0;
  try {
    uint32_t size = 0;
    CMPEGAudioStream stream(path, size);
    FAIL() << "opened";
  } catch (const CMPAException& error) {
    // Overwriting errno after the throw shows that the exception stored its own copy of the error.
    errno = EINTR;  // whatever happens later, the exception keeps the open's error
    EXPECT_EQ(error.GetErrorID(), CMPAException::ErrOpenFile);
    EXPECT_EQ(error.GetSystemError(), ENOENT);
    // The message is the function name with the quoted path, then the error description, then the
    // system's text for the error.
    EXPECT_EQ(error.BuildMessage(),
              "CreateFile: '" + path + "'\nCan't open the file.\nNo such file or directory");
  }
}

TEST(MpegAudioStream, WindowServesBothDirectionsAndReadsZerosPastTheEnd) {
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  TempFile file(bytes);
  uint32_t size = 0;
  CMPEGAudioStream stream(file.path(), size);
  EXPECT_EQ(size, 5000u);
  uint32_t offset = 3000;
  // Reads 2 bytes at 3000 and moves the offset past them.
  EXPECT_EQ(stream.GetBytes(2, offset, true, true)[1], bytes[3001]);
  EXPECT_EQ(offset, 3002u);
  offset = 2999;  // before the window's start only when it was placed forwards
  EXPECT_EQ(stream.ReadBigEndian(2, offset, false), uint32_t{bytes[2999]} << 8 | bytes[3000]);
  offset = 4998;
  // 4998 is 2 bytes from the end, so the last two bytes returned are zeros.
  const uint8_t* tail = stream.GetBytes(4, offset, false);
  EXPECT_EQ(tail[0], bytes[4998]);
  EXPECT_EQ(tail[2], 0);
  EXPECT_EQ(tail[3], 0);
  offset = 10;
  // Little-endian read of 3 bytes, which advances the offset by 3.
  EXPECT_EQ(stream.ReadLittleEndian(3, offset), uint32_t{bytes[10]} | bytes[11] << 8 | bytes[12] << 16);
  EXPECT_EQ(offset, 13u);
}

TEST(MpegAudioStream, ExceptionShowsOneNonBlockingLine) {
  // With a file name the message quotes it above the description; without one it is just the
  // error's name.
  CMPAException error(CMPAException::NoFrame, "song.mp3");
  EXPECT_EQ(error.BuildMessage(), "'song.mp3'\nNo frame found.");
  EXPECT_EQ(CMPAException(CMPAException::HeaderCorrupt).BuildMessage(), "HeaderCorrupt");
}

// --- the frame walk ------------------------------------------------------------------

int FfprobePackets(const std::string& path) {
  // ffprobe prints the audio packet count alone; atoi gives 0 if the output holds no number.
  const auto result = testsupport::Run("/usr/bin/ffprobe", Args({"-v", "error", "-count_packets", "-select_streams",
                                                            "a", "-show_entries", "stream=nb_read_packets",
                                                            "-of", "csv=p=0", path}));
  return std::atoi(result.out.c_str());
}

std::string Mediainfo(const std::string& inform, const std::string& path) {
  auto result = testsupport::Run("/usr/bin/mediainfo", Args({"--Inform=" + inform, path}));
  while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == '\r')) result.out.pop_back();
  return result.out;
}

int CountFrames(CMPEGAudioFile& file) {
  int frames = 0;
  // Starts from First with no frame, then steps with Next until a null frame ends the walk.
  for (auto frame = file.MoveToFrame(CMPEGAudioFile::First, nullptr); frame;
       frame = file.MoveToFrame(CMPEGAudioFile::Next, frame.get()))
    ++frames;
  return frames;
}

struct WalkCase {
  const char* name;
  int extraFrames;  // the Xing or Info frame that ffprobe does not count
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class FrameWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FrameWalk, CountsEveryFrameAndDecodesTheFirstLikeMediainfo) {
  const std::string path = FixturePath(GetParam().name);
  CMPEGAudioFile file(path);
  EXPECT_EQ(CountFrames(file), FfprobePackets(path) + GetParam().extraFrames);

  const CMPEGAudioHeader& header = file.FirstFrame().Header();
  // Indexed by header.version; 1 is the reserved value and has no text.
  static const char* const kVersions[] = {"Version 2.5", "", "Version 2", "Version 1"};
  const std::string expected = Mediainfo("Audio;%Format_Version%|%Format_Profile%|%SamplingRate%|%Channel(s)%", path);
  // layer counts from 0, so 1 is added to match mediainfo's "Layer N"; any mode other than single
  // channel counts as 2 channels.
  const std::string decoded = std::string(kVersions[header.version]) + "|Layer " + std::to_string(header.layer + 1) +
                              "|" + std::to_string(header.sampleRate) + "|" +
                              (header.channelMode == CMPEGAudioHeader::SingleChannel ? "1" : "2");
  EXPECT_EQ(decoded, expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FrameWalk,
                         ::testing::Values(WalkCase{"mp3-cbr-info.mp3", 1}, WalkCase{"mp3-vbr-xing.mp3", 1},
                                           WalkCase{"mp3-mono.mp3", 1}, WalkCase{"mp3-mpeg2.mp3", 1},
                                           WalkCase{"mp3-mpeg25.mp3", 1}, WalkCase{"mp3-crc.mp3", 1},
                                           WalkCase{"mp2-layer2.mp2", 0}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(FrameWalk, CrcFramesCarryTheirFlag) {
  CMPEGAudioFile file(FixturePath("mp3-crc.mp3"));
  EXPECT_TRUE(file.FirstFrame().Header().hasCRC);
  CMPEGAudioFile plain(FixturePath("mp3-cbr-info.mp3"));
  EXPECT_FALSE(plain.FirstFrame().Header().hasCRC);
}

CMPAException::ErrorID OpenError(const std::vector<uint8_t>& bytes) {
  TempFile file(bytes);
  try {
    // Opening is enough to throw. Without an exception the function returns -1, which no ErrorID
    // case in these tests expects.
    CMPEGAudioFile audio(file.path());
  } catch (const CMPAException& error) {
    return error.GetErrorID();
  }
  return static_cast<CMPAException::ErrorID>(-1);
}

TEST(FrameWalk, NoFrameInShortOrForeignData) {
  // A lone header with no data after it, empty data, and text all count as no frame.
  EXPECT_EQ(OpenError({0xFF, 0xFB, 0x90, 0x00}), CMPAException::NoFrame);
  EXPECT_EQ(OpenError({}), CMPAException::NoFrame);
  std::vector<uint8_t> text(3000, 'x');
  EXPECT_EQ(OpenError(text), CMPAException::NoFrame);
}

TEST(FrameWalk, FreeFormatAndUnconfirmedCandidatesAreSteppedOver) {
  std::vector<uint8_t> bytes;
  mpegtest::Append(bytes, Frame(0xFB, 0x00, 0x00, 300));  // free format
  // Announces 417 bytes, but no next header follows at that distance.
  mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 100));  // a 417-byte header with nothing after it
  const size_t first = bytes.size();
  for (int i = 0; i < 3; ++i) mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 417));
  TempFile file(bytes);
  CMPEGAudioFile audio(file.path());
  // The first accepted frame starts after the 300 + 100 rejected bytes.
  EXPECT_EQ(audio.Begin(), first);
  EXPECT_EQ(CountFrames(audio), 3);
}

TEST(FrameWalk, NextBridgesSmallGapsAndFindsFramesAfterLongOnes) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 2; ++i) mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 417));
  bytes.insert(bytes.end(), 3, 0);  // bridged by the tolerance search
  for (int i = 0; i < 2; ++i) mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 417));
  bytes.insert(bytes.end(), 50, 0);  // found by the search from the offset
  for (int i = 0; i < 3; ++i) mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 417));
  TempFile file(bytes);
  CMPEGAudioFile audio(file.path());
  // All 7 frames are counted across both gaps.
  EXPECT_EQ(CountFrames(audio), 7);
}

TEST(FrameWalk, LastAndPreviousMatchTheFirstFrame) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4; ++i) mpegtest::Append(bytes, Frame(0xFB, 0x90, 0x00, 417));
  // The mono frame belongs to another stream, so it cannot be the last frame.
  mpegtest::Append(bytes, Frame(0xFB, 0x90, 0xC0, 417));  // mono: another stream
  bytes.insert(bytes.end(), 30, 0);
  TempFile file(bytes);
  CMPEGAudioFile audio(file.path());
  auto last = audio.MoveToFrame(CMPEGAudioFile::Last, nullptr);
  ASSERT_TRUE(last);
  // The last frame matching the first is the fourth, at 3 * 417 = 1251.
  EXPECT_EQ(last->Offset(), 3u * 417);
  auto previous = audio.MoveToFrame(CMPEGAudioFile::Previous, last.get());
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->Offset(), 2u * 417);
  // Next from no frame gives no frame.
  EXPECT_EQ(audio.MoveToFrame(CMPEGAudioFile::Next, nullptr), nullptr);
  // A direction outside the named ones gives no frame.
  EXPECT_EQ(audio.MoveToFrame(9, last.get()), nullptr);
}

}  // namespace
