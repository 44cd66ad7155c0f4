#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TrackAccess.h"
#include "media/CodecId.h"
#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "media/MediaContainer.h"

// The Matroska container through the facade: what the header parse gives at once,
// what the block scan adds step by step, and how damaged files end.

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

using testsupport::FixturePath;

int ScanToTheEnd(MediaContainer* container) {
  int steps = 0;
  while (StepMediaContainer(container) >= 0 && steps < 100000) ++steps;
  return steps;
}

// A copy of a fixture with the first `from` bytes after the first `after` bytes
// replaced by `to` (same length), in a temporary folder.
std::string PatchedCopy(const TempDir& dir, const std::string& fixture, const std::string& after,
                        const std::string& from, const std::string& to, int occurrence = 1) {
  std::string bytes = ReadFile(FixturePath(fixture));
  size_t pos = bytes.find(after);
  EXPECT_NE(pos, std::string::npos);
  for (int i = 0; i < occurrence; ++i) {
    pos = bytes.find(from, pos + 1);
    EXPECT_NE(pos, std::string::npos);
  }
  bytes.replace(pos, from.size(), to);
  return dir.Write(fixture, bytes);
}

const std::string kTracksId = "\x16\x54\xAE\x6B";

TEST(MkvContainer, ValuesOfTheIndependentTools) {
  // ffprobe: 160x120 at 10/1; Vorbis mono 44100 Hz, language ger, title Ton; subtitle
  // language eng; file 1.013 s, 17225 bytes. mkvinfo -s: video 10 frames, 5242 bytes,
  // 0 to 0.9 s; Vorbis 1483 bytes, 0 to 0.897 s; subtitle 5 bytes.
  MediaContainer* mkv = OpenMediaContainer(FixturePath("mkv-h264-vorbis-srt.mkv"));
  ASSERT_NE(mkv, nullptr);
  EXPECT_STREQ(mkv->typeText, "mkv");
  EXPECT_EQ(mkv->fileSize, 17225);
  ScanToTheEnd(mkv);
  EXPECT_EQ(mkv->GetReturnCode(), 0);
  pelm::FileInfo info;
  mkv->Fill(info);
  EXPECT_FLOAT_EQ(info.duration, 1.013f);
  ASSERT_EQ(info.tracks.size(), 3u);
  const auto& video = VideoAt(info, 0);
  EXPECT_EQ(video.width, 160);
  EXPECT_EQ(video.height, 120);
  EXPECT_FLOAT_EQ(video.rate, 10);
  EXPECT_EQ(video.size, 5242);
  EXPECT_EQ(video.sampleCount, 10);
  EXPECT_FLOAT_EQ(video.duration, 0.9f);
  EXPECT_EQ(GetCodecId(video), 22);
  // The x264 settings that its SEI carries (mediainfo's Encoded_Library_Settings, there
  // with " / " between the options).
  EXPECT_EQ(video.settings.rfind("x264 - core 164 r3095 baee400 - H.264/MPEG-4 AVC codec", 0), 0u);
  EXPECT_NE(video.settings.find(" options: cabac=0 ref=1 deblock=0:0:0 analyse=0:0 me=dia subme=0"), std::string::npos);
  const auto& audio = AudioAt(info, 1);
  EXPECT_EQ(audio.channels, 1);
  EXPECT_FLOAT_EQ(audio.rate, 44100);
  EXPECT_EQ(audio.size, 1483);
  EXPECT_FLOAT_EQ(audio.duration, 0.897f);
  EXPECT_EQ(GetLanguageId(audio.language.c_str()), GetLanguageId("ger"));
  EXPECT_EQ(audio.title, "Ton");
  EXPECT_EQ(GetCodecId(audio), 264);
  EXPECT_EQ(GetLanguageId(info.tracks[2]->language.c_str()), GetLanguageId("eng"));
  EXPECT_EQ(GetCodecId(*info.tracks[2]), 515);
  EXPECT_EQ(info.tracks[2]->size, 5);
  EXPECT_TRUE(info.tracks[2]->isDefault);
  CloseMediaContainer(mkv);
}

TEST(MkvContainer, WebMGoesThroughTheSameContainer) {
  // mkvmerge -J: V_VP8 160x120 and A_VORBIS mono 44100 Hz; mkvinfo -s: 8008 and 1483
  // bytes, 10 and 45 blocks.
  MediaContainer* webm = OpenMediaContainer(FixturePath("webm-vp8-vorbis.webm"));
  ASSERT_NE(webm, nullptr);
  EXPECT_STREQ(webm->typeText, "mkv");
  ScanToTheEnd(webm);
  pelm::FileInfo info;
  webm->Fill(info);
  ASSERT_EQ(info.tracks.size(), 2u);
  EXPECT_EQ(info.tracks[0]->codecId, "V_VP8");
  EXPECT_EQ(info.tracks[0]->size, 8008);
  EXPECT_EQ(VideoAt(info, 0).sampleCount, 10);
  EXPECT_EQ(info.tracks[1]->codecId, "A_VORBIS");
  EXPECT_EQ(info.tracks[1]->size, 1483);
  EXPECT_EQ(info.application, "Lavf");
  CloseMediaContainer(webm);
}

TEST(MkvContainer, HeaderValuesAtOnceScanValuesStepByStep) {
  // mkvmerge -J: attachments of 1000 and 2345 bytes; mkvinfo -s: video 4257 bytes.
  MediaContainer* mkv = OpenMediaContainer(FixturePath("mkv-xvid-mp3.mkv"));
  ASSERT_NE(mkv, nullptr);
  {
    pelm::FileInfo before;
    mkv->Fill(before);
    ASSERT_EQ(before.tracks.size(), 2u);
    EXPECT_EQ(VideoAt(before, 0).width, 160);
    EXPECT_EQ(VideoAt(before, 0).codec, "xvid");
    EXPECT_EQ(VideoAt(before, 0).title, "Pic & <x> ]]>");
    EXPECT_EQ(before.tracks[0]->size, 0);
    EXPECT_EQ(before.extraSize, 0);
    EXPECT_EQ(before.application, "mkvmerge v74.0.0 ('You Oughta Know') 64-bit");
    EXPECT_EQ(before.library, "libebml v1.4.4 + libmatroska v1.7.1");
  }
  float last = 0;
  for (float progress; (progress = StepMediaContainer(mkv)) >= 0; last = progress) {
    EXPECT_GE(progress, last);
    EXPECT_LE(progress, 100);
  }
  // After the end the scan is not touched again.
  EXPECT_EQ(StepMediaContainer(mkv), -1);
  pelm::FileInfo after;
  mkv->Fill(after);
  EXPECT_EQ(after.extraSize, 3345);
  EXPECT_EQ(after.tracks[0]->size, 4257);
  EXPECT_EQ(VideoAt(after, 0).encoder, "XviD0069");
  EXPECT_EQ(AudioAt(after, 1).mode, "");  // constant frame sizes
  CloseMediaContainer(mkv);
}

// lame -V 2 frames muxed by mkvmerge: the captured frames change size.
TEST(MkvContainer, VariableMp3FramesReadAsVbr) {
  MediaContainer* mkv = OpenMediaContainer(FixturePath("mkv-vbr-mp3.mkv"));
  ASSERT_NE(mkv, nullptr);
  while (StepMediaContainer(mkv) >= 0) {
  }
  pelm::FileInfo info;
  mkv->Fill(info);
  ASSERT_EQ(info.tracks.size(), 1u);
  EXPECT_EQ(info.tracks[0]->codecId, "A_MPEG/L3");
  EXPECT_EQ(AudioAt(info, 0).mode, "VBR");
  CloseMediaContainer(mkv);
}

TEST(MkvContainer, StoppedEarlyKeepsPartialTotals) {
  // Twelve clusters of 500 ms (mkvinfo -v); mkvinfo -s: 5576 bytes of the first track.
  MediaContainer* mkv = OpenMediaContainer(FixturePath("mkv-vfr-hybrid.mkv"));
  ASSERT_NE(mkv, nullptr);
  int steps = 0;
  pelm::FileInfo info;
  // Step until the first video bytes are counted, then stop.
  while (StepMediaContainer(mkv) >= 0 && ++steps < 100) {
    pelm::FileInfo probe;
    mkv->Fill(probe);
    if (probe.tracks[0]->size > 0) break;
  }
  mkv->Fill(info);
  EXPECT_GT(info.tracks[0]->size, 0);
  EXPECT_LT(info.tracks[0]->size, 5576);
  EXPECT_LT(static_cast<const pelm::TrackTimed&>(*info.tracks[0]).sampleCount, 60);
  CloseMediaContainer(mkv);
}

TEST(MkvContainer, NotMatroskaShowsItsBoxOnce) {
  TempDir dir;
  const std::string path = dir.Write("broken.mkv", std::string("\x1A\x45\xDF\xA3", 4) + std::string(60, '\x7F'));
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenMediaContainer(path), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Not Matroska: " + path + "\n");
}

TEST(MkvContainer, UnknownTrackNumberMeansLikelyCorrupt) {
  // Track 2's number becomes 5: its blocks name a track the header does not have.
  TempDir dir;
  const std::string path = PatchedCopy(dir, "mkv-x264-sar.mkv", kTracksId, "\xD7\x81\x02", "\xD7\x81\x05");
  MediaContainer* mkv = OpenMediaContainer(path);
  ASSERT_NE(mkv, nullptr);
  testing::internal::CaptureStdout();
  ScanToTheEnd(mkv);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: Invalid track number: 2 @ "), std::string::npos) << out;
  EXPECT_EQ(mkv->GetReturnCode(), -1);
  EXPECT_EQ(StepMediaContainer(mkv), -1);
  CloseMediaContainer(mkv);
}

TEST(MkvContainer, TracksOfOtherTypesAreLeftOut) {
  // The second TrackType (video, 1) becomes 3 (complex): only the first track is made.
  TempDir dir;
  const std::string path = PatchedCopy(dir, "mkv-x264-sar.mkv", kTracksId, "\x83\x81\x01", "\x83\x81\x03", 2);
  MediaContainer* mkv = OpenMediaContainer(path);
  ASSERT_NE(mkv, nullptr);
  ScanToTheEnd(mkv);
  pelm::FileInfo info;
  testing::internal::CaptureStdout();
  mkv->Fill(info);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(info.tracks.size(), 1u);
  EXPECT_EQ(info.tracks[0]->title, "No display size");
  CloseMediaContainer(mkv);
}

TEST(MkvContainer, SampleAspectAndDisplaySizes) {
  // ffmpeg trace_headers: the in-band SPS says 64:45; mkvmerge -J: display 176x144 and 256x144.
  MediaContainer* mkv = OpenMediaContainer(FixturePath("mkv-x264-sar.mkv"));
  ASSERT_NE(mkv, nullptr);
  ScanToTheEnd(mkv);
  pelm::FileInfo info;
  testing::internal::CaptureStdout();
  mkv->Fill(info);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tMISMATCH! 176x144 - 256x144 sar(64x45)\n");
  ASSERT_EQ(info.tracks.size(), 2u);
  EXPECT_EQ(VideoAt(info, 0).displayWidth, 176);
  EXPECT_EQ(VideoAt(info, 0).displayHeight, 144 * 45 / 64);
  EXPECT_EQ(VideoAt(info, 1).displayWidth, 256);
  EXPECT_EQ(VideoAt(info, 1).displayHeight, 144);
  EXPECT_EQ(VideoAt(info, 1).notes.back(), "sar(64x45)");
  CloseMediaContainer(mkv);
}

}  // namespace
