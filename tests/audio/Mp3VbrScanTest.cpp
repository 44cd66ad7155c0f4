#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "MpegAudioBytes.h"
#include "TestSupport.h"
#include "audio/Mp3VbrScan.h"

namespace {

using mpegtest::Append;
using mpegtest::Frame;
using mpegtest::kMpeg1Layer3;
using mpegtest::RateByte;

bool Scan(const std::vector<uint8_t>& bytes) { return IsMp3Vbr(bytes.data(), static_cast<int>(bytes.size())); }

TEST(Mp3VbrScan, PaddingAloneIsConstant) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 10; ++i) Append(bytes, Frame(kMpeg1Layer3, RateByte(9, i % 3 == 0), 0, i % 3 == 0 ? 418 : 417));
  EXPECT_FALSE(Scan(bytes));
}

TEST(Mp3VbrScan, TwoConfirmedSizesAreVariable) {
  std::vector<uint8_t> bytes;
  Append(bytes, Frame(kMpeg1Layer3, RateByte(9, false), 0, 417));
  Append(bytes, Frame(kMpeg1Layer3, RateByte(10, false), 0, 522));
  EXPECT_TRUE(Scan(bytes));
}

TEST(Mp3VbrScan, LastFrameMayReachPastTheData) {
  std::vector<uint8_t> bytes;
  Append(bytes, Frame(kMpeg1Layer3, RateByte(9, false), 0, 417));
  Append(bytes, Frame(kMpeg1Layer3, RateByte(10, false), 0, 100));  // 522 bytes announced
  EXPECT_TRUE(Scan(bytes));
}

TEST(Mp3VbrScan, NothingToCompareIsConstant) {
  EXPECT_FALSE(IsMp3Vbr(nullptr, 100));
  EXPECT_FALSE(Scan({}));
  EXPECT_FALSE(Scan({0xFF}));
  EXPECT_FALSE(Scan(Frame(kMpeg1Layer3, RateByte(9, false), 0, 417)));
  // A sync in the last bytes is not decoded.
  EXPECT_FALSE(Scan({0x00, 0xFF, 0xFB, 0x90}));
}

TEST(Mp3VbrScan, BadHeadersAndUnconfirmedSyncsCostOneByte) {
  std::vector<uint8_t> bytes;
  Append(bytes, Frame(kMpeg1Layer3, 0x00, 0, 40));                  // free format
  Append(bytes, Frame(kMpeg1Layer3, RateByte(10, false), 0, 30));   // 522 announced, no sync there
  for (int i = 0; i < 4; ++i) Append(bytes, Frame(kMpeg1Layer3, RateByte(9, false), 0, 417));
  EXPECT_FALSE(Scan(bytes));
}

TEST(Mp3VbrScan, Mpeg2FramesWithPaddingAreConstant) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 6; ++i) Append(bytes, Frame(0xF3, RateByte(8, i % 2 == 1), 0, i % 2 == 1 ? 209 : 208));
  EXPECT_FALSE(Scan(bytes));
}

// lame's "Info" frame of a 32 kbit/s stream is written at 56 kbit/s (182 bytes) to
// hold the header; the audio frames after it are 104 and 105 bytes: constant.
TEST(Mp3VbrScan, AnInfoFrameOfAnotherSizeIsNoVariableRate) {
  // MPEG-1 Layer III mono 44.1 kHz: bit-rate index 4 is 56 kbit/s, index 1 32 kbit/s.
  auto info = mpegtest::Frame(mpegtest::kMpeg1Layer3, mpegtest::RateByte(4, false), 0xC0, 182, 0);
  std::memcpy(info.data() + 4 + 17, "Info", 4);
  std::vector<uint8_t> bytes = info;
  for (int i = 0; i < 8; ++i)
    mpegtest::Append(bytes, mpegtest::Frame(mpegtest::kMpeg1Layer3, mpegtest::RateByte(1, i % 2 == 1), 0xC0,
                                            i % 2 == 1 ? 105 : 104));
  EXPECT_FALSE(IsMp3Vbr(bytes.data(), static_cast<int>(bytes.size())));
  // Without its tag the same first frame is audio of another size.
  std::memcpy(bytes.data() + 4 + 17, "Junk", 4);
  EXPECT_TRUE(IsMp3Vbr(bytes.data(), static_cast<int>(bytes.size())));
}

using testsupport::FixturePath;

// The scan over the first 256 KiB of each fixture agrees with
// `mediainfo --Inform="Audio;%BitRate_Mode%"`.
TEST(Mp3VbrScan, AgreesWithMediainfoOnEncodedFiles) {
  for (const char* name : {"mp3-cbr-info.mp3", "mp3-vbr-xing.mp3", "mp3-mono.mp3", "mp3-mpeg2.mp3",
                           "mp3-mpeg25.mp3", "mp3-crc.mp3", "mp2-layer2.mp2"}) {
    const std::string path = FixturePath(name);
    std::string data = testsupport::ReadFile(path).substr(0, 262144);
    auto mode = testsupport::Run("/usr/bin/mediainfo", Args({"--Inform=Audio;%BitRate_Mode%", path})).out;
    mode = mode.substr(0, mode.find_first_of("\r\n"));
    EXPECT_EQ(IsMp3Vbr(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size())), mode == "VBR")
        << name << " " << mode;
  }
}

}  // namespace
