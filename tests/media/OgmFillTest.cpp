// The OGM container over the Ogg reader: fixtures checked against ffprobe, ogminfo
// and ogginfo, and hand-made OGM files for the fill rules.
#include <gtest/gtest.h>

#include <string>

#include "OggWriter.h"
#include "TestSupport.h"
#include "TrackAccess.h"
#include "media/FileInfo.h"
#include "media/MediaContainer.h"

namespace {

using oggtest::CommentPacket;
using oggtest::DataPacket;
using oggtest::OggWriter;
using oggtest::OgmHeader;

using testsupport::FixturePath;

// Opens, steps to the end and fills.
void FillFile(const std::string& path, pelm::FileInfo& info, int mostSteps = 1000000) {
  MediaContainer* container = OpenMediaContainer(path);
  ASSERT_NE(container, nullptr) << path;
  EXPECT_STREQ(container->typeText, "ogm");
  EXPECT_EQ(container->GetReturnCode(), 0);
  for (int i = 0; i < mostSteps && StepMediaContainer(container) >= 0; ++i) {
  }
  EXPECT_EQ(container->Fill(info), 0);
  CloseMediaContainer(container);
}

TEST(OgmFill, OgmmergeFixture) {
  pelm::FileInfo info;
  FillFile(FixturePath("ogm-xvid-mp3-ac3-vorbis-srt.ogm"), info);
  ASSERT_EQ(info.tracks.size(), 5u);
  const int types[] = {1, 2, 2, 2, 4};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(info.tracks[i]->GetType(), types[i]) << i;

  // ogminfo -v: xvid 160x120 at 10 fps; ffprobe: 10 video packets of 4257 bytes, so
  // 10 packets / 10 fps = 1 s.
  const pelm::TrackVideo& video = VideoAt(info, 0);
  EXPECT_EQ(video.codec, "XVID");
  EXPECT_EQ(video.width, 160);
  EXPECT_EQ(video.height, 120);
  EXPECT_FLOAT_EQ(video.rate, 10);
  EXPECT_FLOAT_EQ(video.duration, 1.0f);
  EXPECT_EQ(video.size, 4257);
  EXPECT_EQ(video.encoder, "XviD0069");  // the encoder's user data in the stream
  EXPECT_FLOAT_EQ(info.duration, 1.0f);  // the first stream's

  // ogminfo -v: 0x0055 mono 44100 Hz with TITLE=Voice; ffprobe: 41 packets of 8567
  // bytes, stream duration 1.044898 s.
  const pelm::TrackAudio& mp3 = AudioAt(info, 1);
  EXPECT_EQ(mp3.codec, "0055");
  EXPECT_EQ(mp3.channels, 1);
  EXPECT_FLOAT_EQ(mp3.rate, 44100);
  EXPECT_EQ(mp3.size, 8567);
  EXPECT_EQ(mp3.title, "Voice");
  EXPECT_NEAR(mp3.duration, 1.044898, 1152.0 / 44100);

  // ogminfo -v: 0x2000 stereo 48000 Hz with LANGUAGE=German; ffprobe: 32 packets of
  // 12288 bytes, 1.024 s. The granules of ogmmerge's AC3 pages give each packet's
  // start, so the reader ends one frame (1536 samples) early.
  const pelm::TrackAudio& ac3 = AudioAt(info, 2);
  EXPECT_EQ(ac3.codec, "2000");
  EXPECT_EQ(ac3.channels, 2);
  EXPECT_FLOAT_EQ(ac3.rate, 48000);
  EXPECT_EQ(ac3.size, 12288);
  EXPECT_EQ(ac3.language, "German");
  EXPECT_NEAR(ac3.duration, 1.024, 1536.0 / 48000 + 0.001);

  // ogginfo: Vorbis mono 44100 Hz, vendor "ogmtools v1.5", LANGUAGE=English,
  // TITLE=Main, 1.000 s. ffprobe lists 48 packets of 4848 bytes (all but the
  // identification and comment headers, 30 and 63 bytes).
  const pelm::TrackAudio& vorbis = AudioAt(info, 3);
  EXPECT_EQ(vorbis.codec, "674f");
  EXPECT_EQ(vorbis.channels, 1);
  EXPECT_FLOAT_EQ(vorbis.rate, 44100);
  EXPECT_EQ(vorbis.size, 4848 + 30 + 63);
  EXPECT_EQ(vorbis.language, "English");
  EXPECT_EQ(vorbis.title, "Main");
  EXPECT_GE(vorbis.duration, 1.0f);
  EXPECT_LE(vorbis.duration, 1.0f + 2048.0f / 44100);

  // ogminfo -v: text stream with language=Japanese; ffprobe: 2 packets of 7 bytes.
  const pelm::Track& text = *info.tracks[4];
  EXPECT_EQ(text.codecId, "S_TEXT/UTF8");
  EXPECT_EQ(text.language, "Japanese");
  EXPECT_EQ(text.size, 7);
  EXPECT_TRUE(text.notes.empty());

  EXPECT_FALSE(info.library.empty());
}

TEST(OgmFill, VorbisFile) {
  // ogginfo: vendor "Xiph.Org libVorbis I 20200704 (Reducing Environment)", stereo
  // 48000 Hz, LANGUAGE=English, TITLE=Tone, GENRE=Test.
  pelm::FileInfo info;
  FillFile(FixturePath("ogg-oggenc-comments.ogg"), info);
  ASSERT_EQ(info.tracks.size(), 1u);
  const pelm::TrackAudio& audio = AudioAt(info, 0);
  EXPECT_EQ(audio.codec, "674f");
  EXPECT_EQ(audio.channels, 2);
  EXPECT_FLOAT_EQ(audio.rate, 48000);
  EXPECT_EQ(audio.language, "English");
  EXPECT_EQ(audio.title, "Tone");
  EXPECT_EQ(audio.notes, std::vector<std::string>{"GENRE=Test"});
  EXPECT_EQ(info.library, "Xiph.Org libVorbis I 20200704 (Reducing Environment)");
  EXPECT_FLOAT_EQ(info.duration, audio.duration);
}

TEST(OgmFill, RulesOnHandMadeStreams) {
  testsupport::TempDir dir;
  OggWriter w;
  OgmHeader video;
  w.Packet(1, video.Packet());
  w.Packet(2, std::string(1, '\0') + "Direct Show Samples embedded in Ogg" + std::string(106, '\0'));
  OgmHeader pcm;
  pcm.type = "audio";
  pcm.subtype = "0001";
  pcm.widthOrChannels = 6;
  pcm.timeUnit = 10000000;
  pcm.samplesPerUnit = 22050;
  w.Packet(3, pcm.Packet());
  OgmHeader zero = pcm;
  zero.subtype = std::string(4, '0');
  w.Packet(4, zero.Packet());
  OgmHeader other;
  other.type = "index";
  w.Packet(5, other.Packet());
  w.Packet(1, CommentPacket("", {"LANGUAGE=English", "LANGUAGE=", "language=Japanese", "TITLE=Main", "ENCODER=x",
                                 "TITLE=", "Japanese"}));
  w.Packet(3, CommentPacket("vendor three", {"LANGUAGE=German"}));
  w.Packet(4, CommentPacket("vendor four", {}));
  for (int i = 0; i < 4; ++i) w.Packet(1, DataPacket(0x08, 0, "frame"));
  const std::string path = dir.Write("hand.ogm", w.Bytes());

  pelm::FileInfo info;
  FillFile(path, info);
  ASSERT_EQ(info.tracks.size(), 3u);  // the DirectShow and the index stream make none
  const pelm::TrackVideo& v = VideoAt(info, 0);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
  EXPECT_FLOAT_EQ(v.rate, 25);
  EXPECT_EQ(v.size, 20);
  EXPECT_FLOAT_EQ(v.duration, 0.16f);
  // Later comments overwrite earlier ones; the rest are notes in their order.
  EXPECT_EQ(v.language, "Japanese");
  EXPECT_EQ(v.title, "Main");
  EXPECT_EQ(v.notes, (std::vector<std::string>{"LANGUAGE=", "ENCODER=x", "TITLE=", "Japanese"}));
  EXPECT_EQ(AudioAt(info, 1).codec, "0001");
  EXPECT_EQ(AudioAt(info, 1).channels, 6);
  EXPECT_FLOAT_EQ(AudioAt(info, 1).rate, 22050);
  EXPECT_EQ(AudioAt(info, 1).language, "German");
  EXPECT_EQ(AudioAt(info, 2).codec, "674f");  // subtype 0000
  // The first non-empty vendor, in stream order.
  EXPECT_EQ(info.library, "vendor three");
}

TEST(OgmFill, PartialParseGivesWhatWasRead) {
  testsupport::TempDir dir;
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  for (int i = 0; i < 400; ++i) w.Packet(1, DataPacket(0x08, 0, "f"));
  const std::string path = dir.Write("long.ogm", w.Bytes());
  pelm::FileInfo partial, whole;
  FillFile(path, partial, 1);  // one step: 80 pages
  FillFile(path, whole);
  ASSERT_EQ(partial.tracks.size(), 1u);
  EXPECT_EQ(partial.tracks[0]->size, 79);
  EXPECT_EQ(whole.tracks[0]->size, 400);
  EXPECT_FLOAT_EQ(whole.duration, 16.0f);
}

}  // namespace
