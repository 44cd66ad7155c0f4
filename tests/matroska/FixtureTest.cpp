// The committed Matroska fixtures against programs no one here wrote: mkvinfo (every
// block's track, timestamp and size), mkvmerge -J (recorded below) and mkvextract.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "MatroskaTestSupport.h"

using matroska_test::FixturePath;
using matroska_test::ParseAndScan;

namespace {

// Only the `out` member of the run result is returned and the exit status is not looked at, so a
// missing tool shows up as empty output.
std::string RunTool(const std::string& program, std::vector<std::string> args) {
  testsupport::RunRequest request;
  request.args = std::move(args);
  return testsupport::Run(program, request).out;
}

// Per-track totals read from the tool's output; `first` and `last` stay -1 until a frame for that
// track has been seen.
struct TrackFacts {
  size_t blocks = 0;
  uint64_t bytes = 0;
  int64_t first = -1;
  int64_t last = -1;
};

// Turns the four captures starting at `at` (hours, minutes, seconds, nine-digit fraction) into
// nanoseconds. For example, 0:01:02.500000000 gives (0*60+1)*60+2 = 62 s, which is 62500000000.
int64_t Nanoseconds(const std::smatch& m, size_t at) {
  return ((std::stoll(m[at]) * 60 + std::stoll(m[at + 1])) * 60 + std::stoll(m[at + 2])) * 1000000000 +
         std::stoll(m[at + 3]);
}

// Per track from `mkvinfo -s` (one line per frame: track, timestamp, size) and the
// block count from `mkvinfo -v` (one line per block, laced frames inside).
std::map<unsigned, TrackFacts> MkvinfoFacts(const std::string& path) {
  std::map<unsigned, TrackFacts> facts;
  const std::string summary = RunTool("/usr/bin/mkvinfo", {"-s", path});
  // The duration part is optional, so frames with and without it both match; group 6 is the frame
  // size.
  const std::regex frame(R"(frame, track (\d+), timestamp (\d+):(\d+):(\d+)\.(\d{9}), (?:duration [0-9:.]+, )?size (\d+))");
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, frame)) continue;
    // The track's entry is created by operator[] on its first frame.
    TrackFacts& t = facts[static_cast<unsigned>(std::stoul(m[1]))];
    const int64_t at = Nanoseconds(m, 2);
    if (t.first < 0) t.first = at;
    t.last = at;
    // Sizes are added per frame, so a laced block counts the bytes of all its frames.
    t.bytes += std::stoull(m[6]);
  }
  const std::string verbose = RunTool("/usr/bin/mkvinfo", {"-v", path});
  // Counts blocks rather than frames: there is one matching line per block whatever its frame
  // count, and this is what blockTimecodes.size() is compared with.
  const std::regex block(R"(track number (\d+), \d+ frame\(s\))");
  std::istringstream blocks(verbose);
  for (std::string line; std::getline(blocks, line);) {
    std::smatch m;
    if (std::regex_search(line, m, block)) ++facts[static_cast<unsigned>(std::stoul(m[1]))].blocks;
  }
  return facts;
}

class MatroskaFixture : public testing::TestWithParam<const char*> {};

TEST_P(MatroskaFixture, BlocksAgreeWithMkvinfo) {
  const std::string path = FixturePath(GetParam());
  const auto r = ParseAndScan(path);
  ASSERT_EQ(r.parseResult, 0);
  const auto facts = MkvinfoFacts(path);
  // Makes a run with no tool output fail here rather than at the first track lookup.
  ASSERT_FALSE(facts.empty());
  for (const auto& track : r.parser->tracks) {
    SCOPED_TRACE("track " + std::to_string(track->trackNumber));
    const auto it = facts.find(track->trackNumber);
    // Every parsed track must appear in the tool's output; tracks that only the tool reports are
    // not checked.
    ASSERT_NE(it, facts.end());
    EXPECT_EQ(track->blockTimecodes.size(), it->second.blocks);
    EXPECT_EQ(track->byteTotal, it->second.bytes);
    // Timestamps are compared directly with the nanosecond values the tool prints.
    EXPECT_EQ(track->blockTimecodes.front(), it->second.first);
    EXPECT_EQ(track->blockTimecodes.back(), it->second.last);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MatroskaFixture,
                         testing::Values("mkv-all-tracks.mkv", "mkv-unlaced.mkv", "mkv-tail.mkv", "mkv-pipe.mkv",
                                         "mkv-h264-vorbis-srt.mkv", "mkv-truncated.mkv"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // Drops the 4-character prefix and the 4-character extension, so
                           // "mkv-all-tracks.mkv" becomes "all-tracks" and then "all_tracks",
                           // since test names may not contain dashes.
                           name = name.substr(4, name.size() - 8);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(MatroskaFixtureValues, AllTracksAgainstMkvmerge) {
  const auto r = ParseAndScan(FixturePath("mkv-all-tracks.mkv"));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_FALSE(r.scanError);
  // An empty output means no error box was printed during the parse or the scan.
  EXPECT_EQ(r.output, "");
  const MatroskaInfoParser& p = *r.parser;
  // mkvmerge -J mkv-all-tracks.mkv: container properties.
  EXPECT_EQ(p.GetSegmentInfo()->title, "Tom & Jerry <1> ]]> end");
  EXPECT_EQ(p.GetSegmentInfo()->writingApp, "mkvmerge v74.0.0 ('You Oughta Know') 64-bit");
  EXPECT_EQ(p.GetSegmentInfo()->muxingApp, "libebml v1.4.4 + libmatroska v1.7.1");
  EXPECT_FLOAT_EQ(p.GetSegmentInfo()->GetDuration(), 1.071f);  // "duration": 1071000000
  EXPECT_EQ(p.GetSegmentInfo()->date, 0);                       // written with --no-date
  ASSERT_EQ(p.attachments.size(), 2u);                           // "size": 1000, 2345
  EXPECT_EQ(p.attachments[0]->GetDataSize(), 1000u);
  EXPECT_EQ(p.attachments[1]->GetDataSize(), 2345u);
  EXPECT_EQ(p.GetChapters().size(), 2u);                         // "num_entries": 2

  // "tracks": number, uid, codec_id, codec_private_length, default_track, language.
  struct Expected {
    unsigned number;
    uint64_t uid;
    uint8_t type;
    const char* codecId;
    uint32_t codecPrivate;
    int defaultFlag;
    const char* language;
    const char* name;
  };
  const Expected expected[] = {
      {1, 11171774934945203443u, 1, "V_MPEG4/ISO/AVC", 41, 1, "und", ""},
      {2, 6589797681513207472u, 2, "A_MPEG/L3", 0, 1, "ger", "Laced"},
      {3, 17948174335439892670u, 2, "A_VORBIS", 1024, 1, "fre", ""},  // 3420 bytes, 1024 kept
      {4, 5595492078402079121u, 2, "A_AAC", 5, 0, "jpn", ""},
      {5, 12638462706945436399u, 0x11, "S_TEXT/UTF8", 0, 1, "eng", ""},
      {6, 15201703454608258230u, 0x11, "S_TEXT/ASS", 221, 1, "spa", ""},
  };
  ASSERT_EQ(p.GetTrackCount(), 6);
  // Assumes GetTrack(i) returns the tracks in file order, matching the track-number order of the
  // table.
  for (size_t i = 0; i < 6; ++i) {
    const MatroskaTrackInfo& t = *p.GetTrack(i);
    SCOPED_TRACE(t.codecId);
    EXPECT_EQ(t.trackNumber, expected[i].number);
    EXPECT_EQ(t.trackUID, expected[i].uid);
    EXPECT_EQ(t.trackType, expected[i].type);
    EXPECT_EQ(t.codecId, expected[i].codecId);
    EXPECT_EQ(t.GetCodecPrivateSize(), expected[i].codecPrivate);
    EXPECT_EQ(t.defaultFlag, expected[i].defaultFlag);
    EXPECT_EQ(t.language, expected[i].language);
    EXPECT_EQ(t.name, expected[i].name);
    // None of these codec IDs produces a codec string.
    EXPECT_EQ(t.codecString, "");
  }
  // "pixel_dimensions": "96x64", "display_dimensions": "128x64"; 25 fps default duration.
  const MatroskaVideoInfo* video = p.GetTrack(0)->GetVideoInfo();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->pixelWidth, 96);
  EXPECT_EQ(video->pixelHeight, 64);
  EXPECT_EQ(video->displayWidth, 128);
  EXPECT_EQ(video->displayHeight, 64);
  EXPECT_FLOAT_EQ(video->frameRate, 25.0f);
  // "audio_sampling_frequency": 44100, "audio_channels": 1.
  for (int i = 1; i <= 3; ++i) {
    // Indexes 1 to 3 are the MP3, Vorbis and AAC tracks, numbers 2 to 4.
    ASSERT_NE(p.GetTrack(i)->GetAudioInfo(), nullptr);
    EXPECT_FLOAT_EQ(p.GetTrack(i)->GetAudioInfo()->samplingFrequency, 44100.0f);
    EXPECT_EQ(p.GetTrack(i)->GetAudioInfo()->channels, 1);
  }
  // --timestamps gave exact 40 ms steps: 25 frames over 960 ms.
  EXPECT_EQ(p.GetTrack(0)->GetDurationFromBlocks(), 960u);
}

TEST(MatroskaFixtureValues, DateAndUidsOfAnFfmpegSource) {
  const auto r = ParseAndScan(FixturePath("mkv-h264-vorbis-srt.mkv"));
  ASSERT_EQ(r.parseResult, 0);
  // mkvmerge -J: "date_utc": "2026-12-15T16:19:01Z".
  EXPECT_EQ(r.parser->GetSegmentInfo()->date, 1797351541);
  // Index 1 is the second track in file order.
  EXPECT_EQ(r.parser->GetTrack(1)->name, "Ton");
}

TEST(MatroskaFixtureValues, TailAttachmentsThroughTheSeekHead) {
  const auto r = ParseAndScan(FixturePath("mkv-tail.mkv"));
  ASSERT_EQ(r.parseResult, 0);
  // mkvmerge -J mkv-tail.mkv: one attachment of 6000 bytes after the clusters.
  ASSERT_EQ(r.parser->attachments.size(), 1u);
  EXPECT_EQ(r.parser->attachments[0]->GetDataSize(), 6000u);
  EXPECT_TRUE(r.parser->attachmentsThroughSeekHead);
  // Its chapters are listed only in the SeekHead, which is read whole: not followed.
  EXPECT_EQ(r.parser->GetChapters().size(), 0u);
}

TEST(MatroskaFixtureValues, TruncatedFileKeepsWhatWasScanned) {
  const auto r = ParseAndScan(FixturePath("mkv-truncated.mkv"));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_TRUE(r.scanError);
  // All six tracks come from the header, which lies before the cut, even though the cluster scan
  // reported an error.
  EXPECT_EQ(r.parser->GetTrackCount(), 6);
}

// The capture of an MP3 track is the start of what mkvextract writes for it.
class MatroskaCapture : public testing::TestWithParam<std::pair<const char*, unsigned>> {};

TEST_P(MatroskaCapture, MatchesMkvextract) {
  const auto [file, trackNumber] = GetParam();
  const std::string path = FixturePath(file);
  const auto r = ParseAndScan(path);
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaTrackInfo* track = r.parser->FindTrackByNumber(static_cast<uint16_t>(trackNumber));
  ASSERT_NE(track, nullptr);
  testsupport::TempDir dir;
  const std::string out = dir.str() + "/track.mp3";
  // The extract tool gets the track number minus one as its track ID, which relies on the track's
  // position in the file being its number minus one.
  RunTool("/usr/bin/mkvextract", {path, "tracks", std::to_string(trackNumber - 1) + ":" + out});
  const std::string extracted = testsupport::ReadFile(out);
  ASSERT_FALSE(extracted.empty());
  // byteTotal counts every frame byte, so it must match the full extracted size and not only the
  // captured prefix.
  EXPECT_EQ(track->byteTotal, extracted.size());
  // The capture holds at most kCaptureSize bytes; for a shorter track it holds the whole stream.
  const size_t n = std::min<size_t>(extracted.size(), MatroskaTrackInfo::kCaptureSize);
  ASSERT_EQ(track->GetCapturedCount(), n);
  EXPECT_EQ(0, memcmp(track->GetCapture(), extracted.data(), n));
}

INSTANTIATE_TEST_SUITE_P(Mp3, MatroskaCapture,
                         testing::Values(std::make_pair("mkv-all-tracks.mkv", 2u), std::make_pair("mkv-unlaced.mkv", 1u)));

}  // namespace
