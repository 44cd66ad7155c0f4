// Xing/Info and VBRI headers: on encoder output and on byte-built frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MpegAudioBytes.h"
#include "TestSupport.h"
#include "audio/MPEGAudioFile.h"
#include "audio/MPEGAudioFrame.h"
#include "audio/MPEGAudioStream.h"
#include "audio/VBRHeader.h"

namespace {

using mpegtest::Append;

using testsupport::FixturePath;

void PutBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An MPEG-1 Layer III stereo frame of 417 bytes with `body` after the header at `at`.
std::vector<uint8_t> FrameWith(size_t at, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> frame = mpegtest::Frame(mpegtest::kMpeg1Layer3, mpegtest::RateByte(9, false), 0x00, 417, 0);
  std::copy(body.begin(), body.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
  return frame;
}

class VbrHeaderTest : public ::testing::Test {
 protected:
  // The header the file's first frame carries; the file is kept for the header's stream.
  const CVBRHeader* HeaderOf(const std::vector<uint8_t>& firstFrame) {
    std::vector<uint8_t> bytes = firstFrame;
    for (int i = 0; i < 6; ++i)
      Append(bytes, mpegtest::Frame(mpegtest::kMpeg1Layer3, mpegtest::RateByte(9, false), 0x00, 417));
    file_ = std::make_unique<CMPEGAudioFile>(dir_.Write("v.mp3", mpegtest::AsString(bytes)));
    return file_->VBRHeader();
  }
  testsupport::TempDir dir_;
  std::unique_ptr<CMPEGAudioFile> file_;
};

}  // namespace

TEST_F(VbrHeaderTest, XingWithoutFlagsHasNothing) {
  std::vector<uint8_t> body = {'X', 'i', 'n', 'g'};
  PutBe(body, 0, 4);
  const CVBRHeader* header = HeaderOf(FrameWith(4 + 32, body));
  ASSERT_NE(header, nullptr);
  EXPECT_NE(dynamic_cast<const CXINGHeader*>(header), nullptr);
  EXPECT_EQ(header->frames, 0u);
  EXPECT_EQ(header->bytes, 0u);
  EXPECT_EQ(header->tocCount, 0u);
  EXPECT_EQ(header->quality, -1);
  EXPECT_EQ(header->offset, 4u + 32 + 4);
}

TEST_F(VbrHeaderTest, XingWithEveryFieldAndItsTable) {
  std::vector<uint8_t> body = {'X', 'i', 'n', 'g'};
  PutBe(body, 15, 4);
  PutBe(body, 1234, 4);
  PutBe(body, 256000, 4);
  for (int i = 0; i < 100; ++i) body.push_back(static_cast<uint8_t>(i * 2));
  PutBe(body, 78, 4);
  const CVBRHeader* header = HeaderOf(FrameWith(4 + 32, body));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->frames, 1234u);
  EXPECT_EQ(header->bytes, 256000u);
  EXPECT_EQ(header->quality, 78);
  ASSERT_EQ(header->tocCount, 100u);
  EXPECT_EQ(header->GetOffsetAtPercent(10.0f), 20 * 256000 / 256);
  // Past the last entry the table ends at 256: (198 + 0.5 * 58) / 256 * bytes.
  EXPECT_EQ(header->GetOffsetAtPercent(99.5f), static_cast<int32_t>((198.0f + 0.5f * 58.0f) / 256.0f * 256000.0f));
}

TEST_F(VbrHeaderTest, VbriWithNoTableEntriesStillReadsOne) {
  std::vector<uint8_t> body = {'V', 'B', 'R', 'I'};
  PutBe(body, 1, 2);      // version
  PutBe(body, 576, 2);    // delay
  PutBe(body, 75, 2);     // quality
  PutBe(body, 90000, 4);  // bytes
  PutBe(body, 380, 4);    // frames
  PutBe(body, 0, 2);      // entries - 1
  PutBe(body, 1, 2);      // scale
  PutBe(body, 2, 2);      // entry size
  PutBe(body, 380, 2);    // frames per entry
  PutBe(body, 0x1234, 2);
  const CVBRHeader* header = HeaderOf(FrameWith(36, body));
  const auto* vbri = dynamic_cast<const CVBRIHeader*>(header);
  ASSERT_NE(vbri, nullptr);
  EXPECT_EQ(vbri->version, 1);
  EXPECT_FLOAT_EQ(vbri->delay, 576.0f);
  EXPECT_EQ(vbri->quality, 75);
  EXPECT_EQ(vbri->bytes, 90000u);
  EXPECT_EQ(vbri->frames, 380u);
  ASSERT_EQ(vbri->tocCount, 1u);
  EXPECT_EQ(vbri->toc[0], 0x1234);
  EXPECT_EQ(vbri->lengthSeconds, 1152u * 380 / 44100);
}

TEST(VbrHeaderFixtures, EncoderHeadersAreRead) {
  // lame writes "Info" for constant and "Xing" for variable bit rate; the values are
  // those `mediainfo --Details=1` shows for the Xing header.
  CMPEGAudioFile info(FixturePath("mp3-cbr-info.mp3"));
  ASSERT_NE(info.VBRHeader(), nullptr);
  EXPECT_NE(dynamic_cast<const CXINGHeader*>(info.VBRHeader()), nullptr);
  CMPEGAudioFile xing(FixturePath("mp3-vbr-xing.mp3"));
  ASSERT_NE(xing.VBRHeader(), nullptr);
  EXPECT_EQ(xing.VBRHeader()->tocCount, 100u);
  EXPECT_EQ(xing.VBRHeader()->frames, 40u);
  EXPECT_EQ(xing.VBRHeader()->bytes, 10086u);
  EXPECT_EQ(xing.VBRHeader()->quality, 80);
  EXPECT_EQ(xing.VBRHeader()->offset, 0x28u);
  CMPEGAudioFile plain(FixturePath("mp2-layer2.mp2"));
  EXPECT_EQ(plain.VBRHeader(), nullptr);
}

TEST_F(VbrHeaderTest, OffsetsOfAHugeStoredSizeSaturate) {
  std::vector<uint8_t> body = {'I', 'n', 'f', 'o'};
  PutBe(body, 6, 4);  // bytes and table
  PutBe(body, 0xFFFFFFF0u, 4);
  for (int i = 0; i < 100; ++i) body.push_back(static_cast<uint8_t>(i * 2));
  const CVBRHeader* header = HeaderOf(FrameWith(4 + 32, body));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetOffsetAtPercent(90.0f), INT32_MAX);
  EXPECT_EQ(header->GetOffsetAtPercent(100.0f), INT32_MAX);
  EXPECT_EQ(header->GetOffsetAtPercent(0.0f), 0);
}

TEST_F(VbrHeaderTest, VbriTimePastItsEntriesIsTheTableEnd) {
  // 319 entries over 1 s: the float sum of their times stays just below 1000 ms, so the
  // walk for 100 % ends short of the time asked for (the last entry's share would be
  // negative). The answer is the end of the table, as for any time past it.
  std::vector<uint8_t> body = {'V', 'B', 'R', 'I'};
  PutBe(body, 1, 2);
  PutBe(body, 576, 2);
  PutBe(body, 75, 2);
  PutBe(body, 90000, 4);
  PutBe(body, 40, 4);    // frames: 1152 * 40 / 44100 = 1 s
  PutBe(body, 318, 2);   // entries - 1
  PutBe(body, 1, 2);
  PutBe(body, 1, 2);     // entry size
  PutBe(body, 1000, 2);  // frames per entry
  for (int i = 0; i < 319; ++i) body.push_back(static_cast<uint8_t>(1 + i % 3));
  const CVBRHeader* header = HeaderOf(FrameWith(36, body));
  ASSERT_NE(dynamic_cast<const CVBRIHeader*>(header), nullptr);
  ASSERT_EQ(header->tocCount, 319u);
  int32_t sum = 0;
  for (int32_t entry : header->toc) sum += entry;
  EXPECT_EQ(header->GetOffsetAtPercent(100.0f), sum);
  EXPECT_EQ(header->GetOffsetAtPercent(250.0f), sum);
  EXPECT_EQ(header->GetOffsetAtPercent(-1.0f), 0);
}
