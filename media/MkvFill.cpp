/*
 * Turns a parsed Matroska segment into the analysis record. Segment fields go onto the file record
 * first; each parser track then becomes a video, audio or subtitle track chosen by its type, and
 * the fields every kind shares are filled last. Video tracks get their sizes, encoder text,
 * interval statistics (which sort the track's block timecodes in place) and an H.264 aspect check.
 * Audio tracks get channels, rate and an MP3 VBR test. Tracks of any other type add nothing.
 */
#include "media/MkvFill.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "audio/Mp3VbrScan.h"
#include "matroska/MatroskaInfoParser.h"
#include "media/FileInfo.h"
#include "media/StreamChecks.h"

namespace {

constexpr uint8_t kMatroskaVideo = 1;
constexpr uint8_t kMatroskaAudio = 2;
constexpr uint8_t kMatroskaSubtitle = 0x11;

std::span<const uint8_t> Captured(const MatroskaTrackInfo& track) {
  return {track.GetCapture(), track.GetCapturedCount()};
}

std::span<const uint8_t> CodecPrivate(const MatroskaTrackInfo& track) {
  return {track.GetCodecPrivate(), track.GetCodecPrivateSize()};
}

int BlockCount(const MatroskaTrackInfo& track) {
  // The block count saturates at the int maximum rather than wrapping.
  return static_cast<int>(std::min<size_t>(track.blockTimecodes.size(), std::numeric_limits<int>::max()));
}

// The encoder text from MPEG-4 user data in the first frames, else in the codec private data.
std::string EncoderText(const MatroskaTrackInfo& track) {
  std::string text = FindMpeg4UserData(Captured(track));
  if (text.empty()) text = FindMpeg4UserData(CodecPrivate(track));
  return text;
}

// A track without a Video element keeps every size and its rate at 0 (not known).
pelm::Track* MakeVideoTrack(MatroskaTrackInfo& track, pelm::FileInfo& info) {
  auto* video = &info.AddTrack<pelm::TrackVideo>();
  if (const MatroskaVideoInfo* settings = track.GetVideoInfo()) {
    video->width = settings->pixelWidth;
    video->height = settings->pixelHeight;
    // A display size equal to the pixel size is stored as 0, so only a differing one is kept:
    // 720x576 shown as 1024x576 keeps 1024x576, while 720x576 shown as 720x576 stores 0 for both.
    const bool sameAsPixels =
        settings->displayWidth == settings->pixelWidth && settings->displayHeight == settings->pixelHeight;
    video->displayWidth = sameAsPixels ? 0 : settings->displayWidth;
    video->displayHeight = sameAsPixels ? 0 : settings->displayHeight;
    video->rate = settings->frameRate;
  }
  video->sampleCount = BlockCount(track);
  video->codec = track.codecString;
  video->encoder = EncoderText(track);
  // This may overwrite the header rate set above: -1 for variable, -2 for hybrid, or the span rate
  // when the rate is 0 or above 1000.
  AnalyseTimecodes(track.blockTimecodes, *video);
  // Runs after the display size is set, because the AVC aspect check fills in or checks it.
  CheckAvcSar(track.codecId, CodecPrivate(track), Captured(track), *video);
  return video;
}

// A track without an Audio element keeps its channels and sampling rate at 0.
pelm::Track* MakeAudioTrack(const MatroskaTrackInfo& track, pelm::FileInfo& info) {
  auto* audio = &info.AddTrack<pelm::TrackAudio>();
  if (const MatroskaAudioInfo* settings = track.GetAudioInfo()) {
    audio->channels = settings->channels;
    audio->rate = settings->samplingFrequency;
  }
  audio->sampleCount = BlockCount(track);
  audio->codec = track.codecString;
  // MP3 tracks are variable when the frame sizes in their first captured data change.
  if (track.codecId == "A_MPEG/L3") {
    const std::span<const uint8_t> data = Captured(track);
    // Clamped to int because the VBR scan takes an int length.
    const auto length = static_cast<int>(std::min<size_t>(data.size(), std::numeric_limits<int>::max()));
    if (IsMp3Vbr(data.data(), length)) audio->mode = "VBR";
  }
  return audio;
}

pelm::Track* MakeTrack(MatroskaTrackInfo& track, pelm::FileInfo& info) {
  switch (track.GetTrackType()) {
    case kMatroskaVideo:
      return MakeVideoTrack(track, info);
    case kMatroskaAudio:
      return MakeAudioTrack(track, info);
    case kMatroskaSubtitle:
      return &info.AddTrack<pelm::TrackSubtitle>();
    default:
      return nullptr;  // logo, button and control tracks have no place in the record
  }
}

void FillCommon(const MatroskaTrackInfo& track, pelm::Track& out) {
  out.title = track.name;
  // The cast happens before the division, so fractions survive (1500 gives 1.5).
  out.duration = static_cast<float>(track.GetDurationFromBlocks()) / 1000;
  out.language = track.language;
  // Byte totals above the int64 range saturate instead of turning negative.
  out.size = static_cast<int64_t>(std::min<uint64_t>(track.byteTotal, std::numeric_limits<int64_t>::max()));
  out.codecId = track.codecId;
  out.isDefault = track.defaultFlag != 0;
}

}  // namespace

void FillFromMatroska(MatroskaInfoParser& parser, int attachmentBytes, pelm::FileInfo& info) {
  const MatroskaSegmentInfo& segment = *parser.GetSegmentInfo();
  info.duration = segment.GetDuration();
  info.application = segment.writingApp;
  info.library = segment.muxingApp;
  info.date = segment.date;
  info.extraSize = attachmentBytes;
  for (int i = 0; i < parser.GetTrackCount(); ++i) {
    MatroskaTrackInfo& track = *parser.GetTrack(static_cast<size_t>(i));
    // Null means a type with no record track, so nothing common is filled.
    pelm::Track* made = MakeTrack(track, info);
    if (made != nullptr) FillCommon(track, *made);
  }
}
