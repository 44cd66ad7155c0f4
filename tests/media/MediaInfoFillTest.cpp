#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include <algorithm>

#include "TestSupport.h"
#include "TrackAccess.h"
#include "media/MediaInfoFill.h"
#include "media/CodecId.h"
#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "media/MediaContainer.h"
#include "media/MediaInfoStartup.h"

namespace {

// --- the fill over a scripted field source ---------------------------------------

// Answers with the field names the fill asks for, as the older library did.
class FakeFields : public MediaFieldSource {
 public:
  FakeFields& Set(StreamKind kind, int number, const std::string& key, const std::string& value) {
    values_[{kind, number, key}] = value;
    return *this;
  }
  std::string Get(StreamKind kind, int number, std::string_view key) const override {
    auto found = values_.find({kind, number, std::string(key)});
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  std::map<std::tuple<StreamKind, int, std::string>, std::string> values_;
};

constexpr StreamKind G = StreamKind::General;
constexpr StreamKind V = StreamKind::Video;
constexpr StreamKind A = StreamKind::Audio;
constexpr StreamKind T = StreamKind::Text;

FakeFields OneVideo(const std::string& extension, int width, int height, const std::string& aspect) {
  FakeFields fields;
  fields.Set(G, 0, "FileExtension", extension).Set(G, 0, "VideoCount", "1");
  fields.Set(V, 0, "Width", std::to_string(width)).Set(V, 0, "Height", std::to_string(height));
  fields.Set(V, 0, "AspectRatio", aspect).Set(V, 0, "FrameRate", "25.000");
  return fields;
}

TEST(MediaInfoFill, NoStreamsGivesOnlyFileValues) {
  FakeFields fields;
  fields.Set(G, 0, "PlayTime", "1500").Set(G, 0, "Encoded_Application", "App");
  pelm::FileInfo info;
  FillFromMediaFields(fields, {}, info);
  EXPECT_TRUE(info.tracks.empty());
  EXPECT_FLOAT_EQ(info.duration, 1.5f);
  EXPECT_EQ(info.application, "App");
  EXPECT_EQ(info.chapterCount, 0);
}

TEST(MediaInfoFill, AspectRatioKeptOnlyWhenItChangesTheShape) {
  struct Case {
    int w, h;
    const char* read;
    float kept;
  };
  const Case cases[] = {{640, 480, "1.333", 0}, {640, 480, "1.778", 1.778f}, {640, 0, "1.333", 1.333f},
                        {640, 480, "1.38", 0}, {640, 480, "1.39", 1.39f}};
  for (const Case& c : cases) {
    pelm::FileInfo info;
    FillFromMediaFields(OneVideo("mkv", c.w, c.h, c.read), {}, info);
    EXPECT_FLOAT_EQ(VideoAt(info, 0).aspectRatio, c.kept) << c.w << "x" << c.h << " " << c.read;
  }
}

TEST(MediaInfoFill, FrameRateRules) {
  {  // the RIFF header rate replaces a different stream rate
    FakeFields fields = OneVideo("avi", 640, 480, "");
    fields.Set(V, 0, "FrameRate/RIFF", "23.976");
    pelm::FileInfo info;
    FillFromMediaFields(fields, {}, info);
    EXPECT_FLOAT_EQ(VideoAt(info, 0).rate, 23.976f);
  }
  {  // a variable rate flag wins
    FakeFields fields = OneVideo("avi", 640, 480, "");
    fields.Set(V, 0, "FrameRate/RIFF", "23.976").Set(V, 0, "VFR", "1");
    pelm::FileInfo info;
    FillFromMediaFields(fields, {}, info);
    EXPECT_EQ(VideoAt(info, 0).rate, -1);
  }
  {  // outside AVI a wide rate range means variable, with a note
    FakeFields fields = OneVideo("mp4", 640, 480, "");
    fields.Set(V, 0, "FrameRate_Min", "23.976").Set(V, 0, "FrameRate_Max", "29.97");
    pelm::FileInfo info;
    FillFromMediaFields(fields, {}, info);
    EXPECT_EQ(VideoAt(info, 0).rate, -1);
    ASSERT_EQ(VideoAt(info, 0).notes.size(), 1u);
    EXPECT_EQ(VideoAt(info, 0).notes[0], "fps(max=29.970,min=23.976)");
  }
  {  // ... but not in AVI, whatever the extension's case
    FakeFields fields = OneVideo("AVI", 640, 480, "");
    fields.Set(V, 0, "FrameRate_Min", "23.976").Set(V, 0, "FrameRate_Max", "29.97");
    pelm::FileInfo info;
    FillFromMediaFields(fields, {}, info);
    EXPECT_FLOAT_EQ(VideoAt(info, 0).rate, 25);
    EXPECT_TRUE(VideoAt(info, 0).notes.empty());
  }
  {  // a range of exactly 1 is still constant
    FakeFields fields = OneVideo("mp4", 640, 480, "");
    fields.Set(V, 0, "FrameRate_Min", "24").Set(V, 0, "FrameRate_Max", "25");
    pelm::FileInfo info;
    FillFromMediaFields(fields, {}, info);
    EXPECT_FLOAT_EQ(VideoAt(info, 0).rate, 25);
  }
}

FakeFields AviWithEveryKind(const std::string& extension) {
  FakeFields fields;
  fields.Set(G, 0, "FileExtension", extension);
  fields.Set(G, 0, "VideoCount", "1").Set(G, 0, "AudioCount", "1").Set(G, 0, "TextCount", "1");
  fields.Set(V, 0, "BitRate", "500000.4").Set(A, 0, "BitRate", "64000.5");
  fields.Set(A, 0, "Bitrate_mode", "CBR").Set(A, 0, "PlayTime", "1045");
  fields.Set(T, 0, "Size", "1234").Set(T, 0, "Codec", "tx3g").Set(T, 0, "PlayTime", "800");
  return fields;
}

TEST(MediaInfoFill, SizesFromTheWalkerInWalkedAviFiles) {
  AviWalkerCounts walker;
  walker.moviTotal = 10000;
  walker.streamBytes[0] = 7000;
  walker.streamBytes[1] = 2000;
  walker.streamBytes[2] = 300;
  pelm::FileInfo info;
  FillFromMediaFields(AviWithEveryKind("avi"), walker, info);
  ASSERT_EQ(info.tracks.size(), 3u);
  EXPECT_EQ(info.tracks[0]->size, 7000);  // video is walker stream 0
  EXPECT_EQ(info.tracks[1]->size, 2000);  // then audio
  EXPECT_EQ(info.tracks[2]->size, 300);   // then text
  EXPECT_EQ(VideoAt(info, 0).bitrate, 0);
  EXPECT_EQ(AudioAt(info, 1).bitrate, 0);
}

TEST(MediaInfoFill, BitRatesWithoutAWalk) {
  for (const char* extension : {"avi", "mp4", "mkv"}) {
    pelm::FileInfo info;
    FillFromMediaFields(AviWithEveryKind(extension), {}, info);
    ASSERT_EQ(info.tracks.size(), 3u);
    EXPECT_EQ(info.tracks[0]->size, 0) << extension;
    EXPECT_EQ(VideoAt(info, 0).bitrate, 500000) << extension;  // rounded to the nearest
    EXPECT_EQ(AudioAt(info, 1).bitrate, 64001) << extension;
    // Only MP4 text tracks have a size of their own.
    EXPECT_EQ(info.tracks[2]->size, std::string(extension) == "mp4" ? 1234 : 0) << extension;
  }
}

TEST(MediaInfoFill, AudioModeDurationAndTextTrack) {
  pelm::FileInfo info;
  FillFromMediaFields(AviWithEveryKind("mp4"), {}, info);
  EXPECT_EQ(AudioAt(info, 1).mode, "");  // "CBR" is the default and stays unsaid
  // Milliseconds as a whole number, divided in floating point: 1.045 s, not 1 s.
  EXPECT_FLOAT_EQ(AudioAt(info, 1).duration, 1.045f);
  EXPECT_EQ(info.tracks[2]->GetType(), pelm::TrackTypeSubtitle);
  EXPECT_EQ(info.tracks[2]->codecId, "tx3g");
  EXPECT_FLOAT_EQ(info.tracks[2]->duration, 0.8f);

  FakeFields vbr = AviWithEveryKind("mp4");
  vbr.Set(A, 0, "Bitrate_mode", "VBR");
  pelm::FileInfo second;
  FillFromMediaFields(vbr, {}, second);
  EXPECT_EQ(AudioAt(second, 1).mode, "VBR");
}

TEST(MediaInfoFill, StreamsPastTheWalkersCountersFallBackToBitRates) {
  FakeFields fields;
  fields.Set(G, 0, "FileExtension", "avi").Set(G, 0, "AudioCount", "11");
  for (int i = 0; i < 11; ++i) fields.Set(A, i, "BitRate", "1000");
  AviWalkerCounts walker;
  walker.moviTotal = 100;
  for (int64_t& bytes : walker.streamBytes) bytes = 5;
  pelm::FileInfo info;
  FillFromMediaFields(fields, walker, info);
  ASSERT_EQ(info.tracks.size(), 11u);
  EXPECT_EQ(info.tracks[9]->size, 5);
  EXPECT_EQ(AudioAt(info, 9).bitrate, 0);
  EXPECT_EQ(info.tracks[10]->size, 0);
  EXPECT_EQ(AudioAt(info, 10).bitrate, 1000);
}

// Two MPEG-1 Layer III frames of 417 and 522 bytes (128 and 160 kbit/s at 44.1 kHz).
std::vector<uint8_t> FramesOfTwoSizes() {
  std::vector<uint8_t> bytes(417 + 522, 0x55);
  const uint8_t heads[2][4] = {{0xFF, 0xFB, 0x90, 0x00}, {0xFF, 0xFB, 0xA0, 0x00}};
  std::copy(heads[0], heads[0] + 4, bytes.begin());
  std::copy(heads[1], heads[1] + 4, bytes.begin() + 417);
  return bytes;
}

TEST(MediaInfoFill, CapturedFramesDecideVbrOnceTheWalkIsDone) {
  const std::vector<uint8_t> frames = FramesOfTwoSizes();
  AviWalkerCounts walker;
  walker.moviTotal = 10000;
  walker.capture[1] = frames.data();
  walker.captureBytes[1] = static_cast<uint32_t>(frames.size());
  struct Case {
    int64_t remaining;
    const char* mode;
  } cases[] = {{0, "VBR"}, {-1, "VBR"}, {500, ""}};  // the library said "CBR"
  for (const Case& c : cases) {
    walker.moviRemaining = c.remaining;
    pelm::FileInfo info;
    FillFromMediaFields(AviWithEveryKind("avi"), walker, info);
    EXPECT_EQ(AudioAt(info, 1).mode, c.mode) << c.remaining;
  }
  // Without a capture for the audio's stream the library's mode stands.
  walker.moviRemaining = 0;
  walker.capture[1] = nullptr;
  pelm::FileInfo info;
  FillFromMediaFields(AviWithEveryKind("avi"), walker, info);
  EXPECT_EQ(AudioAt(info, 1).mode, "");
}

TEST(ApplyApeTagField, KeysAndValuesFromTheFileArePrintedSafely) {
  pelm::FileTags tags;
  testing::internal::CaptureStdout();
  ApplyApeTagField("Mood\x1B", "a\x07" "b\xC3\xA9", tags);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "APE Tag not used: Mood.=a.b\xC3\xA9\n");
}

TEST(ApplyApeTagField, KnownKeysReplaceTextsOthersArePrinted) {
  pelm::FileTags tags;
  tags.songTitle = "from the library";
  testing::internal::CaptureStdout();
  ApplyApeTagField("Title", "Ape title", tags);
  ApplyApeTagField("Year", std::string_view("1999\0junk", 9), tags);
  ApplyApeTagField("Performer", "ignored", tags);
  ApplyApeTagField("title", "wrong case", tags);
  ApplyApeTagField("Encoder", "lame", tags);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "APE Tag not used: title=wrong case\n");
  EXPECT_EQ(tags.songTitle, "Ape title");
  EXPECT_EQ(tags.year, "1999");
  EXPECT_EQ(tags.encodedBy, "lame");
  EXPECT_TRUE(tags.artist.empty());
}

// --- the fill through the media library on the committed fixtures ------------------

using testsupport::FixturePath;

// The library's options hold only when set before its first Open in the process,
// whichever test comes first.
class LibraryStartup : public ::testing::Environment {
 public:
  void SetUp() override { MediaInfoStartup(); }
};
::testing::Environment* const kLibraryStartup =
    ::testing::AddGlobalTestEnvironment(new LibraryStartup);

using MediaInfoFillOnFixtures = ::testing::Test;

// Expected values as ffprobe 5.1 reports them for the committed files
// (ffprobe -show_entries format=size,duration:stream=...:stream_tags -of compact).
// NAN: ffprobe and the media library measure the value differently (see the case).
struct VideoExpect {
  int width, height;
  float rate;
  int frames;  // -1: ffprobe gives no frame count
  float duration;
  const char* title;
  int codecId;  // ours, from the library's codec text
};
struct AudioExpect {
  int channels;
  float rate;
  float duration;
  const char* language;  // as ffprobe names it, compared by language number
  const char* title;
  int codecId;
};
struct FileExpect {
  const char* name;
  const char* type;
  int64_t size;
  float duration;
  bool hasVideo;
  VideoExpect video;
  bool hasAudio;
  AudioExpect audio;
};

constexpr float kNotCompared = NAN;

const FileExpect kFiles[] = {
    {"avi-xvid-mp3.avi", "avi", 23920, 1.1f, true, {160, 120, 10, 11, 1.1f, "Picture", 17},
     true, {1, 44100, 1.044898f, "", "Voice", 261}},
    // DX50 written by libavcodec: the encoder text turns it into "ASP Other".
    {"avi-dx50-ac3.avi", "avi", 29244, 1.024f, true, {160, 120, 10, 10, 1.0f, "", 11},
     true, {2, 48000, 1.024f, "", "", 258}},
    // ffprobe has no duration for the PCM stream; its 8000 samples at 8 kHz are 1 s.
    {"AVI-FMP4-PCM.AVI", "avi", 33266, 1.0f, true, {160, 120, 10, 10, 1.0f, "", 11},
     true, {1, 8000, 1.0f, "", "", 266}},
    // The library reads the lame header's VBR flag: "MP3 VBR".
    {"avi-divx-mp3vbr.avi", "avi", 21892, 1.1f, true, {160, 120, 10, 11, 1.1f, "", 11},
     true, {1, 44100, 1.044898f, "", "", 262}},
    {"mp4-h264-aac.mp4", "mp4", 14353, 1.0f, true, {160, 120, 10, 10, 1.0f, "", 22},
     // The title is the one given to ffmpeg; ffprobe 5.1 does not read the "name" atom back.
     true, {1, 48000, 1.0f, "jpn", "Main audio", 265}},
    {"mov-mjpeg-mp3.mov", "mov", 40804, 1.0f, true, {160, 120, 10, 10, 1.0f, "", 12},
     true, {1, 44100, 1.0f, "", "", 261}},
    // MPEG-PS: ffprobe ends the file at the last audio time stamp (0.8098 s), the
    // library adds the last frames' length (1.019 s).
    {"mpeg1-mp2.mpg", "mpg", 24576, kNotCompared, true, {160, 120, 25, -1, 0.56f, "", 9},
     true, {1, 44100, kNotCompared, "", "", 267}},
    // ASF: ffprobe's file duration counts the preroll; the library's has no video
    // duration of its own.
    {"asf-wmv2-wma.wmv", "wmv", 13701, kNotCompared, true, {160, 120, kNotCompared, -1, 0, "", 18},
     true, {1, 44100, 1.046f, "", "", 259}},
    {"rm-rv10-ra144.rm", "rm", 7488, 1.0f, true, {160, 112, 10, -1, 1.0f, "", 14},
     true, {1, 8000, 0, "", "", -1}},
    {"wav-pcm.wav", "...", 16078, 1.0f, false, {}, true, {1, 8000, 1.0f, "", "", 266}},
    // Extensible wave headers: ffprobe's codec_tag 0x2000 and 0x0001 are the codecs.
    {"avi-dx50-ac3-51.avi", "avi", 41554, 1.024f, true, {160, 120, 10, 10, 1.0f, "", 11},
     true, {6, 48000, 1.024f, "", "", 258}},
    {"wav-pcm24-51.wav", "...", 72102, 0.5f, false, {}, true, {6, 8000, 0.5f, "", "", 266}},
    {"mp3-id3v2.mp3", "...", 5199, 1.152f, false, {}, true, {1, 8000, 1.152f, "", "", 261}},
};

void ExpectNear(float actual, float expected, const char* what, const char* file) {
  if (std::isnan(expected)) return;
  // The library gives whole milliseconds.
  EXPECT_NEAR(actual, expected, 0.0015) << what << " of " << file;
}

TEST_F(MediaInfoFillOnFixtures, EveryValueMatchesFfprobe) {
  for (const FileExpect& file : kFiles) {
    MediaContainer* container = OpenMediaContainer(FixturePath(file.name));
    ASSERT_NE(container, nullptr) << file.name;
    EXPECT_EQ(container->fileSize, file.size) << file.name;
    EXPECT_STREQ(container->typeText, file.type) << file.name;
    EXPECT_EQ(container->GetReturnCode(), 0);
    // AVI files are walked chunk by chunk; the others are done at once.
    int steps = 0;
    while (StepMediaContainer(container) >= 0 && steps < 1000) ++steps;
    EXPECT_EQ(steps > 0, std::string(file.type) == "avi") << file.name;
    EXPECT_EQ(StepMediaContainer(container), -1.0f);
    EXPECT_EQ(container->GetReturnCode(), 0) << file.name;
    pelm::FileInfo info;
    EXPECT_EQ(container->Fill(info), 0);
    ExpectNear(info.duration, file.duration, "duration", file.name);
    size_t next = 0;
    if (file.hasVideo) {
      ASSERT_GT(info.tracks.size(), next) << file.name;
      ASSERT_EQ(info.tracks[next]->GetType(), pelm::TrackTypeVideo) << file.name;
      const auto& video = VideoAt(info, next++);
      EXPECT_EQ(video.width, file.video.width) << file.name;
      EXPECT_EQ(video.height, file.video.height) << file.name;
      if (!std::isnan(file.video.rate)) {
        EXPECT_FLOAT_EQ(video.rate, file.video.rate) << file.name;
      }
      if (file.video.frames >= 0) {
        EXPECT_EQ(video.sampleCount, file.video.frames) << file.name;
      }
      ExpectNear(video.duration, file.video.duration, "video duration", file.name);
      EXPECT_EQ(video.title, file.video.title) << file.name;
      EXPECT_EQ(GetCodecId(video), file.video.codecId) << file.name << " " << video.codec;
    }
    if (file.hasAudio) {
      ASSERT_GT(info.tracks.size(), next) << file.name;
      ASSERT_EQ(info.tracks[next]->GetType(), pelm::TrackTypeAudio) << file.name;
      const auto& audio = AudioAt(info, next++);
      EXPECT_EQ(audio.channels, file.audio.channels) << file.name;
      EXPECT_FLOAT_EQ(audio.rate, file.audio.rate) << file.name;
      ExpectNear(audio.duration, file.audio.duration, "audio duration", file.name);
      EXPECT_EQ(GetLanguageId(audio.language.c_str()), GetLanguageId(file.audio.language)) << file.name;
      EXPECT_EQ(audio.title, file.audio.title) << file.name;
      EXPECT_EQ(GetCodecId(audio), file.audio.codecId) << file.name << " " << audio.codec;
    }
    CloseMediaContainer(container);
  }
}

TEST_F(MediaInfoFillOnFixtures, Mp4TextTrackChaptersAndBitRates) {
  MediaContainer* container = OpenMediaContainer(FixturePath("mp4-h264-aac.mp4"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo info;
  container->Fill(info);
  ASSERT_EQ(info.tracks.size(), 3u);
  // ffprobe -show_chapters: two chapters.
  EXPECT_EQ(info.chapterCount, 2);
  // ffprobe: video bit_rate 41936; the library gives the AAC stream's nominal 48000
  // where ffprobe measures 47906.
  EXPECT_EQ(VideoAt(info, 0).bitrate, 41936);
  EXPECT_EQ(VideoAt(info, 0).size, 0);
  EXPECT_EQ(AudioAt(info, 1).bitrate, 48000);
  // ffprobe: display_aspect_ratio 16:9 on a 160x120 picture.
  EXPECT_NEAR(VideoAt(info, 0).aspectRatio, 16.0 / 9, 0.001);
  const pelm::Track& text = *info.tracks[2];
  EXPECT_EQ(text.GetType(), pelm::TrackTypeSubtitle);
  EXPECT_EQ(GetCodecId(text), 519);  // ffprobe: codec_tag_string tx3g
  EXPECT_EQ(GetLanguageId(text.language.c_str()), GetLanguageId("eng"));  // ffprobe: eng
  // The track's sample sizes (stsz) are 7 and 2 bytes; ffprobe lists only the 7-byte cue.
  EXPECT_EQ(text.size, 9);
  ExpectNear(text.duration, 0.8f, "text duration", "mp4");  // ffprobe: 0.800000
  CloseMediaContainer(container);
}

// The sizes a full parse ends with, one value per track.
std::vector<int64_t> TrackSizesAfterFullParse(const std::string& path, bool walkWhileAnalysed) {
  std::vector<int64_t> sizes;
  MediaContainer* container = OpenMediaContainer(path, walkWhileAnalysed);
  if (container == nullptr) return sizes;
  while (StepMediaContainer(container) >= 0) {
  }
  pelm::FileInfo info;
  container->Fill(info);
  for (const auto& track : info.tracks) sizes.push_back(track->size);
  sizes.push_back(container->GetReturnCode());
  CloseMediaContainer(container);
  return sizes;
}

// The walk that runs while the library analyses (the file sent to the worker first, a
// second send of the same path refused) ends where the walk after the analysis ends.
TEST_F(MediaInfoFillOnFixtures, WalkWhileTheLibraryAnalysesEndsTheSame) {
  for (const char* name : {"avi-xvid-mp3.avi", "avi-two-audio.avi", "avi-dx50-ac3.avi", "mp4-h264-aac.mp4"}) {
    const std::string path = FixturePath(name);
    const std::vector<int64_t> after = TrackSizesAfterFullParse(path, false);
    ASSERT_GE(after.size(), 2u) << name;
    EXPECT_EQ(TrackSizesAfterFullParse(path, true), after) << name;
    PrepareMediaContainer(path);
    PrepareMediaContainer(path);
    EXPECT_EQ(TrackSizesAfterFullParse(path, true), after) << name;
  }
}

// What the walker would print about a RIFF file that the library does not take is
// never printed: such a file has no container.
TEST_F(MediaInfoFillOnFixtures, WalkerSaysNothingAboutAFileTheLibraryRefuses) {
  testsupport::TempDir dir;
  const std::string path =
      dir.Write("form.avi", std::string("RIFF\x64\0\0\0XYZW", 12) + std::string(96, '\x07'));
  for (bool full : {false, true}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenMediaContainer(path, full), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST_F(MediaInfoFillOnFixtures, AviAspectRatioOfSquarePixelsIsDropped) {
  MediaContainer* container = OpenMediaContainer(FixturePath("avi-xvid-mp3.avi"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo info;
  container->Fill(info);
  // ffprobe: display_aspect_ratio 4:3 on 160x120, which is the pixel shape.
  EXPECT_EQ(VideoAt(info, 0).aspectRatio, 0);
  // An AVI file's tracks are measured by their chunks, not by bit rates; before any
  // step nothing is counted yet.
  EXPECT_EQ(AudioAt(info, 1).bitrate, 0);
  EXPECT_EQ(AudioAt(info, 1).size, 0);
  EXPECT_EQ(AudioAt(info, 1).mode, "");
  EXPECT_EQ(info.application, "Lavf59.27.100");  // ffprobe: tag software
  CloseMediaContainer(container);
}

// Sums of `ffprobe -select_streams v:0|a:N -show_entries packet=size` on each file.
struct ChunkSizes {
  const char* name;
  int64_t video;
  int64_t audio[2];  // -1: no such stream
  int audioCodecId;  // after the VBR scan of the walker's capture
};

constexpr ChunkSizes kChunkSizes[] = {
    {"avi-xvid-mp3.avi", 4257, {8359, -1}, 261},  // mediainfo: CBR
    {"avi-divx-mp3vbr.avi", 5948, {4708, -1}, 262},  // mediainfo: VBR
    {"avi-dx50-ac3.avi", 5948, {12288, -1}, 258},
    {"AVI-FMP4-PCM.AVI", 5948, {16000, -1}, 266},
    {"avi-two-audio.avi", 5948, {4180, 8000}, 261},
};

TEST_F(MediaInfoFillOnFixtures, AviTrackSizesComeFromTheFilesOwnChunks) {
  for (const ChunkSizes& file : kChunkSizes) {
    MediaContainer* container = OpenMediaContainer(FixturePath(file.name));
    ASSERT_NE(container, nullptr) << file.name;
    for (int steps = 0; StepMediaContainer(container) >= 0 && steps < 1000; ++steps) {
    }
    pelm::FileInfo info;
    container->Fill(info);
    EXPECT_EQ(VideoAt(info, 0).size, file.video) << file.name;
    EXPECT_EQ(VideoAt(info, 0).bitrate, 0) << file.name;
    for (size_t a = 0; a < 2 && file.audio[a] >= 0; ++a) {
      EXPECT_EQ(AudioAt(info, 1 + a).size, file.audio[a]) << file.name << " audio " << a;
      EXPECT_EQ(AudioAt(info, 1 + a).bitrate, 0) << file.name;
    }
    EXPECT_EQ(GetCodecId(AudioAt(info, 1)), file.audioCodecId) << file.name;
    CloseMediaContainer(container);
  }
}

// The movi content of a file ffmpeg wrote, to copy into an extension RIFF.
std::string MoviContentOf(const std::string& original) {
  const size_t movi = original.find("movi");
  if (movi == std::string::npos || movi < 4) return {};
  uint32_t listSize = 0;
  for (int i = 0; i < 4; ++i) listSize |= static_cast<uint32_t>(static_cast<uint8_t>(original[movi - 4 + i])) << (8 * i);
  return original.substr(movi + 4, listSize - 4);
}

std::string Le32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// ffmpeg's file with its movi once more in an extension RIFF (OpenDML), and the same
// with the 24 bytes of a last RIFF whose movi is empty, as a recorder stopped right
// after it began one leaves it: both walks give the sizes of the two RIFFs' chunks.
TEST_F(MediaInfoFillOnFixtures, AnEmptyLastExtensionKeepsTheTrackSizes) {
  const ChunkSizes& sizes = kChunkSizes[0];
  const std::string original = testsupport::ReadFile(FixturePath(sizes.name));
  const std::string movi = MoviContentOf(original);
  ASSERT_FALSE(movi.empty());
  const std::string extension = "RIFF" + Le32(static_cast<uint32_t>(movi.size() + 16)) + "AVIX" + "LIST" +
                                Le32(static_cast<uint32_t>(movi.size() + 4)) + "movi" + movi;
  const std::string emptyTail = "RIFF" + Le32(16) + "AVIX" + "LIST" + Le32(4) + "movi";
  testsupport::TempDir dir;
  for (const std::string& tail : {std::string(), emptyTail}) {
    const std::string path = dir.Write("opendml.avi", original + extension + tail);
    MediaContainer* container = OpenMediaContainer(path);
    ASSERT_NE(container, nullptr) << tail.size();
    for (int steps = 0; StepMediaContainer(container) >= 0 && steps < 1000; ++steps) {
    }
    pelm::FileInfo info;
    container->Fill(info);
    EXPECT_EQ(container->GetReturnCode(), 0) << tail.size();
    EXPECT_EQ(VideoAt(info, 0).size, 2 * sizes.video) << tail.size();
    EXPECT_EQ(AudioAt(info, 1).size, 2 * sizes.audio[0]) << tail.size();
    EXPECT_EQ(GetCodecId(AudioAt(info, 1)), sizes.audioCodecId) << tail.size();
    CloseMediaContainer(container);
  }
}

// make-fixtures.sh: mutagen's APEv2 tag with Title, Artist, Year and Mood.
TEST_F(MediaInfoFillOnFixtures, Mp3ApeFieldsReplaceTheTagTexts) {
  MediaContainer* container = OpenMediaContainer(FixturePath("mp3-ape.mp3"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo info;
  testing::internal::CaptureStdout();
  container->Fill(info);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(info.tags.songTitle, "Ape Song");
  EXPECT_EQ(info.tags.artist, "Ape Band");
  EXPECT_EQ(info.tags.year, "2004");
  EXPECT_EQ(output, "APE Tag not used: Mood=Calm\n");
  CloseMediaContainer(container);

  // An ID3v1 tag after the APE tag: the reader sees only ID3v1, the library's texts stay.
  container = OpenMediaContainer(FixturePath("mp3-ape-id3v1.mp3"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo hidden;
  testing::internal::CaptureStdout();
  container->Fill(hidden);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(hidden.tags.songTitle, "Ape Song");
  CloseMediaContainer(container);
}

TEST_F(MediaInfoFillOnFixtures, Mp3TagTexts) {
  MediaContainer* container = OpenMediaContainer(FixturePath("mp3-id3v2.mp3"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo info;
  container->Fill(info);
  const pelm::FileTags& tags = info.tags;
  // ffprobe -show_entries format_tags: title, artist, album, composer, genre, date,
  // track 3/12, disc 1/2, copyright. ffprobe 5.1 cannot read lame's comment frame; the
  // comment is the one given to lame.
  EXPECT_EQ(tags.songTitle, "Song");
  EXPECT_EQ(tags.artist, "Singer");
  EXPECT_EQ(tags.album, "Record");
  EXPECT_EQ(tags.composer, "Writer");
  EXPECT_EQ(tags.genre, "Jazz");
  EXPECT_EQ(tags.year, "2001");
  EXPECT_EQ(tags.trackNumber, "3");
  EXPECT_EQ(tags.totalTrackNumber, "12");
  EXPECT_EQ(tags.diskNumber, "1");
  EXPECT_EQ(tags.totalDiskNumber, "2");
  EXPECT_EQ(tags.copyright, "Owner");
  EXPECT_EQ(tags.comment, "Nice");
  EXPECT_EQ(tags.encodedBy, "LAME3.100");
  CloseMediaContainer(container);
}

TEST_F(MediaInfoFillOnFixtures, FillingTwiceGivesTheSameRecord) {
  MediaContainer* container = OpenMediaContainer(FixturePath("avi-dx50-ac3.avi"));
  ASSERT_NE(container, nullptr);
  pelm::FileInfo first, second;
  container->Fill(first);
  container->Fill(second);
  ASSERT_EQ(first.tracks.size(), second.tracks.size());
  EXPECT_EQ(first.duration, second.duration);
  EXPECT_EQ(VideoAt(first, 0).codec, VideoAt(second, 0).codec);
  CloseMediaContainer(container);
}

TEST_F(MediaInfoFillOnFixtures, NotMediaFilesGiveNoContainer) {
  // The library "opens" any readable file; these have no format it knows.
  EXPECT_EQ(OpenMediaContainer(FixturePath("random.bin")), nullptr);
  EXPECT_EQ(OpenMediaContainer(FixturePath("text.txt")), nullptr);
}

TEST_F(MediaInfoFillOnFixtures, OggIsReadThroughItsOwnReader) {
  // ffprobe: Vorbis mono 44100 Hz, 1.000 s, 5068 bytes. Ogg files go through the
  // program's own reader, which walks the pages as the container is stepped; its
  // Vorbis duration may pass ogginfo's 1.000 s by up to one long block (2048 samples).
  MediaContainer* ogg = OpenMediaContainer(FixturePath("ogg-vorbis.ogg"));
  ASSERT_NE(ogg, nullptr);
  EXPECT_STREQ(ogg->typeText, "ogm");
  EXPECT_EQ(ogg->fileSize, 5068);
  while (StepMediaContainer(ogg) >= 0) {
  }
  pelm::FileInfo oggInfo;
  ogg->Fill(oggInfo);
  EXPECT_NEAR(oggInfo.duration, 1.0f, 2048.0 / 44100) << "duration of ogg";
  EXPECT_GE(oggInfo.duration, 1.0f);
  ASSERT_EQ(oggInfo.tracks.size(), 1u);
  EXPECT_EQ(AudioAt(oggInfo, 0).channels, 1);
  EXPECT_FLOAT_EQ(AudioAt(oggInfo, 0).rate, 44100);
  EXPECT_EQ(GetCodecId(AudioAt(oggInfo, 0)), 264);
  CloseMediaContainer(ogg);
}

TEST_F(MediaInfoFillOnFixtures, RelativePathsReachTheLibraryAsFilePaths) {
  // "http://x.wav" names the file x.wav in a folder "http:" here; the library must
  // open that file, not go looking for a web server.
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("kestro-relative-" + std::to_string(::getpid()));
  fs::create_directories(folder / "http:");
  fs::copy_file(FixturePath("wav-pcm.wav"), folder / "http:" / "x.wav");
  fs::path before = fs::current_path();
  fs::current_path(folder);
  MediaContainer* container = OpenMediaContainer("http://x.wav");
  fs::current_path(before);
  ASSERT_NE(container, nullptr);
  pelm::FileInfo info;
  container->Fill(info);
  ASSERT_EQ(info.tracks.size(), 1u);
  EXPECT_FLOAT_EQ(AudioAt(info, 0).rate, 8000);
  CloseMediaContainer(container);
  fs::remove_all(folder);
}

}  // namespace
