// The decoder glue on real mp3 files: a long enough song gives a fingerprint and
// stops decoding early; a short one says so; a zero duration decodes nothing.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "audio/DecoderGlue.h"

namespace {

using testsupport::FixturePath;

class DecoderGlue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { DecoderInit(); }
  static void TearDownTestSuite() { DecoderExit(); }

  int Run(const std::string& path, int32_t duration, std::string& output) {
    testing::internal::CaptureStdout();
    const int made = GenerateFingerprint(path, out_.data(), duration);
    output = testing::internal::GetCapturedStdout();
    return made;
  }
  FingerprintData out_{};
};

// Addresses differ from run to run: they are cut out before comparing.
std::string WithoutAddresses(std::string text) {
  for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
    const size_t close = text.find(')', open);
    if (close == std::string::npos) break;
    const std::string inside = text.substr(open + 1, close - open - 1);
    if (inside.size() >= 6 && inside.find_first_not_of("0123456789ABCDEF") == std::string::npos)
      text.replace(open + 1, close - open - 1, "X");
  }
  return text;
}

}  // namespace

TEST_F(DecoderGlue, LongSongGivesAFingerprint) {
  std::string output;
  EXPECT_EQ(Run(FixturePath("fp-tone-120s.mp3"), 12000, output), 424);
  EXPECT_EQ(WithoutAddresses(output), "fingerprint created (X): 8000 Hz, 1 channels\nfingerprint ok, free(X)\n");
  EXPECT_EQ(out_[2] | out_[3] << 8, 12000);
  // A 440 Hz tone: dominant line 57 in the first frame.
  EXPECT_EQ(out_[kFingerprintLinesOffset] >> 2, 57);
}

TEST_F(DecoderGlue, ShortSongSaysItIsTooShort) {
  std::string output;
  EXPECT_EQ(Run(FixturePath("fp-tone-60s.mp3"), 6000, output), 0);
  EXPECT_EQ(WithoutAddresses(output),
            "fingerprint created (X): 8000 Hz, 1 channels\nsong too short, free(X)\n"
            "\n-----------------------------------------\nGeneration of fingerprint failed! (0)\n"
            "It might be too short! (6000 vs min 9000)\n-----------------------------------------\n\n");
  for (uint8_t b : out_) ASSERT_EQ(b, 0);
}

TEST_F(DecoderGlue, ZeroDurationDecodesNothing) {
  std::string output;
  out_.fill(7);
  EXPECT_EQ(Run(FixturePath("fp-tone-120s.mp3"), 0, output), 0);
  EXPECT_EQ(output, "Zero duration!\n");
  EXPECT_EQ(out_[0], 7);
}

TEST_F(DecoderGlue, NotAnMp3GivesTheFailureBlock) {
  std::string output;
  EXPECT_EQ(Run(FixturePath("text.txt"), 12000, output), 0);
  EXPECT_NE(output.find("Generation of fingerprint failed! (0)"), std::string::npos);
  EXPECT_EQ(output.find("fingerprint created"), std::string::npos);
}
