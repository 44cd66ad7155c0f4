/*
 * Writes the human-readable detailed report: a duration line checked against a reference duration,
 * one block per track, and a closing size check. Each video and audio block gets the track's
 * kbit/s and byte size from GetTrackBitrate and returns the rate, which WriteDetailedReport adds
 * up. Track sizes are added up separately, from each track's own size field. The closing lines set
 * the file size on disk against both totals, so the reader can see how much of the file the tracks
 * account for.
 */
#include "report/DetailedReport.h"

#include <cmath>

#include "media/CodecId.h"
#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "media/TrackCodes.h"
#include "report/ReportLines.h"
#include "report/ReportStream.h"
#include "platform/Saturate.h"

namespace {

void WriteBlockHead(ReportStream& stream, const char* kind, const pelm::Track& track) {
  stream << kind;
  // The title appears in parentheses only when there is one, so an untitled track gets the bare
  // kind.
  if (!track.title.empty()) stream << " (" << track.title << ')';
  stream << '\n';
}

// Audio and subtitle blocks show the language's name and number.
void WriteNamedLanguageLine(ReportStream& stream, const pelm::Track& track) {
  // An empty language prints the fixed text with number 1 and is not looked up.
  if (track.language.empty()) {
    stream << "  lang: Unknown (1)\n";
    return;
  }
  const int id = GetLanguageId(track.language.c_str());
  stream << "  lang: " << track.language << " -> " << LanguageIdName(id) << " (" << id << ")\n";
}

// The codec's name and its number within its group (the low eight bits).
void WriteCodecName(ReportStream& stream, int id) {
  // For example, id 515 prints 3 after the name.
  stream << " -> " << CodecIdName(id) << " (" << (id & 255) << ")\n";
}

void WriteRateLine(ReportStream& stream, float kbps) {
  // Adding 0.5 before truncating rounds positive rates to the nearest whole number, so 127.6
  // prints 128, followed by the unrounded value in parentheses.
  stream << "  rate: " << TruncateToInt32(static_cast<double>(kbps) + 0.5) << " kbps (" << kbps << ")\n";
}

}  // namespace

float WriteVideoDetails(ReportStream& stream, const pelm::TrackVideo& track, float fileDuration) {
  WriteBlockHead(stream, " video", track);
  float kbps = 0;
  int64_t size = 0;
  // GetTrackBitrate fills kbps and size, given the file's duration.
  GetTrackBitrate(track, kbps, size, fileDuration);

  // Unlike the audio and subtitle blocks, the video block shows only the language number, not its
  // name.
  if (track.language.empty())
    stream << "  lang: Unknown (1)\n";
  else
    stream << "  lang: " << track.language << " (" << GetLanguageId(track.language.c_str()) << ")\n";

  stream << "  codc: ";
  // Without a codec id only the codec text is shown; with both, they are joined as id/codec.
  if (track.codecId.empty()) {
    stream << track.codec;
  } else {
    stream << track.codecId;
    if (!track.codec.empty()) stream << '/' << track.codec;
  }
  if (!track.encoder.empty()) stream << " (" << track.encoder << ')';
  WriteCodecName(stream, GetCodecId(track));

  int aspectId = 0;
  int flags = 0;
  GetVideoFlags(track, aspectId, flags);
  stream << "  reso: " << track.width << 'x' << track.height;
  // The display size wins when the display width is positive or the display height is nonzero;
  // otherwise a positive aspect ratio is shown; otherwise nothing stands between the size and the
  // arrow.
  if (track.displayWidth > 0 || track.displayHeight != 0)
    stream << " (" << track.displayWidth << 'x' << track.displayHeight << ')';
  else if (track.aspectRatio > 0)
    stream << " (" << track.aspectRatio << ')';
  stream << " -> " << AspectRatioIdName(aspectId);
  if (flags & VideoFlagAnamorphic) stream << " anamorphic";
  stream << '\n';

  stream << "  fram: ";
  // The rates -2 and -1 are markers for variable frame rate; any other value prints as fps at
  // precision 6.
  if (track.rate == -2) {
    stream << "hybrid (vfr)";
  } else if (track.rate == -1) {
    stream << "vfr";
  } else {
    stream.SetPrecision(6);
    stream << track.rate << " fps";
  }
  stream << '\n';

  WriteRateLine(stream, kbps);
  PrintDuration(stream, track.duration, "  dura: ", true, true);
  PrintSize(stream, static_cast<double>(size), "  size: ", true);
  return kbps;
}

float WriteAudioDetails(ReportStream& stream, const pelm::TrackAudio& track, float fileDuration) {
  WriteBlockHead(stream, " audio", track);
  float kbps = 0;
  int64_t size = 0;
  GetTrackBitrate(track, kbps, size, fileDuration);
  WriteNamedLanguageLine(stream, track);

  stream << "  codc: " << (track.codecId.empty() ? track.codec : track.codecId);
  WriteCodecName(stream, GetCodecId(track));

  stream << "  chan: " << track.channels << " -> " << ChannelIdName(GetChannelId(track.channels));
  // Five or six channels below 100 kbit/s get a warning in the text: 6 channels at 96 kbit/s
  // trigger it, 6 channels at 384 do not.
  if ((track.channels == 5 || track.channels == 6) && kbps < 100)
    stream << " - WARNING: This is most likely stereo (99% certainty). Please check before creqing!";
  stream << '\n';

  // The sampling rate is cut toward zero, not rounded, so 44100.9 prints 44100.
  stream << "  samp: " << TruncateToInt32(track.rate) << " Hz\n";
  WriteRateLine(stream, kbps);
  PrintDuration(stream, track.duration, "  dura: ", true, true);
  PrintSize(stream, static_cast<double>(size), "  size: ", true);
  return kbps;
}

void WriteSubtitleDetails(ReportStream& stream, const pelm::TrackSubtitle& track) {
  WriteBlockHead(stream, " subtitles", track);
  WriteNamedLanguageLine(stream, track);
  stream << "  type: " << track.codecId;
  WriteCodecName(stream, GetCodecId(track));
  PrintSize(stream, static_cast<double>(track.size), "  size: ", true);
}

void WriteDetailedReport(MediaContainer& container, ReportStream& stream) {
  pelm::FileInfo info;
  container.Fill(info);
  // The reference duration is computed once and serves both the duration warning and the estimate
  // of the size from the bit rates.
  const float reference = ReferenceDuration(info);

  PrintDuration(stream, info.duration, " Duration: ", false, true);
  const float difference = std::fabs(reference - info.duration);
  // Up to half a second of difference passes silently; 1200.0 against 1201.2 differs by 1.2 and
  // prints the warning with two decimals.
  if (difference > 0.5f) {
    stream.SetFixed(2);
    stream << " - WARNING: Differs from video duration! (" << difference << " sec)";
  }
  stream << '\n';

  float kbpsTotal = 0;
  int64_t sizeTotal = 0;
  int number = 0;
  for (const auto& track : info.tracks) {
    // Tracks are numbered from 1, in the order the record lists them.
    stream << " Track #" << ++number << ':';
    if (track->isDefault) stream << " default";
    switch (track->GetType()) {
      case pelm::TrackTypeVideo:
        kbpsTotal += WriteVideoDetails(stream, static_cast<const pelm::TrackVideo&>(*track), info.duration);
        break;
      case pelm::TrackTypeAudio:
        kbpsTotal += WriteAudioDetails(stream, static_cast<const pelm::TrackAudio&>(*track), info.duration);
        break;
      case pelm::TrackTypeSubtitle:
        WriteSubtitleDetails(stream, static_cast<const pelm::TrackSubtitle&>(*track));
        break;
      default:
        break;
    }
    // The size of every track is added, subtitle and other types included, and saturating addition
    // keeps a huge size from wrapping.
    sizeTotal = SaturatingAdd(sizeTotal, track->size);
  }

  const int64_t fileSize = container.fileSize;
  stream << " Sizes: (check sanity)\n";
  PrintSize(stream, static_cast<double>(fileSize), "  disk: ", true);
  // The attachment line appears only when that size is positive.
  if (info.extraSize > 0) PrintSize(stream, info.extraSize, "  atts: ", true);

  // Whole-file byte estimate from the summed bit rates over the reference duration.
  const double bitrateBytes = static_cast<double>(kbpsTotal * reference) * 0.125 * 1000;
  // Two estimates follow: the summed track sizes, and kbit/s times seconds turned into bytes. For
  // example, 1000 kbit/s over 60 s gives 1000 × 60 × 0.125 × 1000 = 7,500,000 bytes.
  PrintSize(stream, static_cast<double>(sizeTotal), "  trac: ", false);
  stream << " [based on track size]\n";
  PrintSize(stream, bitrateBytes, "  bitr: ", false);
  stream << " [based on bitrate]\n";

  // Shares of the file size in percent, cut (not rounded) to two decimals.
  auto percent = [fileSize](double bytes) {
    // bytes × 10000 / fileSize is cut to an integer and divided by 100: 123456 bytes of a
    // 10,000,000-byte file give 123, which prints as 1.23%.
    return static_cast<float>(TruncateToInt64(bytes * 10000 / static_cast<double>(fileSize))) / 100;
  };
  // tdif is what remains of the file after the attachments and all track sizes are taken away; the
  // saturating steps keep it from wrapping, and it goes negative when the tracks add up to more
  // than the file.
  const int64_t tdif = SaturatingSubtract(SaturatingSubtract(fileSize, info.extraSize), sizeTotal);
  PrintSize(stream, static_cast<double>(tdif), "  tdif: ", false);
  stream << ' ' << percent(static_cast<double>(tdif)) << "%\n";
  // bdif is computed in double, so it may be negative or fractional and is not saturated.
  const double bdif = static_cast<double>(fileSize) - bitrateBytes - info.extraSize;
  PrintSize(stream, bdif, "  bdif: ", false);
  stream << ' ' << percent(bdif) << "%\n";

  // PrintReturnCodeWarning adds any warning for the return code, after the size lines.
  PrintReturnCodeWarning(container.GetReturnCode(), stream);
}
