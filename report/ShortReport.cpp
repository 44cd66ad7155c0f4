/*
 * Writes the short text report. It starts with a duration line, then writes one numbered line per
 * track, giving the video, audio or subtitle details and any title, and ends with the overhead and
 * return-code warnings. The video and audio writers return their bit rates; the summed total is
 * turned into an expected byte count for the overhead check. Numbers inherit the stream's notation
 * and precision from whatever was written before them.
 */
#include "media/CodecId.h"
#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "media/TrackCodes.h"
#include "report/ReportLines.h"
#include "report/ReportStream.h"

namespace {

float WriteShortVideo(ReportStream& stream, const pelm::TrackVideo& track, float reference) {
  float kbps = 0;
  int64_t size = 0;
  GetTrackBitrate(track, kbps, size, reference);
  int aspectId = 0;
  int flags = 0;
  GetVideoFlags(track, aspectId, flags);
  stream << ".V: " << track.width << 'x' << track.height << " (" << AspectRatioIdName(aspectId);
  if (flags & VideoFlagAnamorphic) stream << " anamorphic";
  stream << ") " << CodecIdName(GetCodecId(track)) << ' ' << kbps << " kbps ";
  // A negative rate is shown as "VFR" rather than a frame count.
  if (track.rate < 0) {
    stream << "VFR";
  } else {
    // Only the precision is reset; the notation left by earlier values stays and carries on to
    // every later number.
    stream.SetPrecision(6);
    stream << track.rate << " fps";
  }
  stream << "  [" << (track.encoder.empty() ? track.codec : track.encoder) << ']';
  return kbps;
}

float WriteShortAudio(ReportStream& stream, const pelm::TrackAudio& track, float reference) {
  float kbps = 0;
  int64_t size = 0;
  GetTrackBitrate(track, kbps, size, reference);
  stream << ".A: " << LanguageIdName(TrackLanguageId(track)) << ' ' << CodecIdName(GetCodecId(track)) << ' ' << kbps
         << " kbps " << ChannelIdName(GetChannelId(track.channels));
  // Five or six channels below 100 kbps get a check note.
  if ((track.channels == 5 || track.channels == 6) && kbps < 100) stream << " FAKE? PLEASE CHECK!";
  stream << "  [" << track.codec << ']';
  return kbps;
}

void WriteShortSubtitle(ReportStream& stream, const pelm::TrackSubtitle& track) {
  stream << ".S: " << LanguageIdName(TrackLanguageId(track)) << ' ' << SubtitleTypeName(GetCodecId(track)) << " subs";
}

}  // namespace

void WriteShortReport(MediaContainer& container, ReportStream& stream) {
  pelm::FileInfo info;
  container.Fill(info);
  // At ten or more tracks the numbers are padded to two characters, and the duration prefix gets
  // one extra blank so it lines up.
  const bool manyTracks = info.tracks.size() >= 10;
  const float reference = ReferenceDuration(info);
  PrintDuration(stream, reference, manyTracks ? "  0.D: " : " 0.D: ", true, true);

  float kbpsSum = 0;
  int number = 0;
  for (const auto& track : info.tracks) {
    stream << ' ';
    if (manyTracks)
      stream.WriteBlankFilled(++number, 2);
    else
      stream << ++number;
    switch (track->GetType()) {
      case pelm::TrackTypeVideo:
        kbpsSum += WriteShortVideo(stream, static_cast<const pelm::TrackVideo&>(*track), reference);
        break;
      case pelm::TrackTypeAudio:
        kbpsSum += WriteShortAudio(stream, static_cast<const pelm::TrackAudio&>(*track), reference);
        break;
      case pelm::TrackTypeSubtitle:
        WriteShortSubtitle(stream, static_cast<const pelm::TrackSubtitle&>(*track));
        break;
      // Subtitle and other tracks add nothing to the bit-rate sum.
      default:
        break;
    }
    if (!track->title.empty()) stream << "  <" << track->title << '>';
    stream << '\n';
  }

  // Expected bytes are kbps × 1000 / 8 × seconds: 1000 kbps over 60 s gives 7,500,000, compared
  // against the file size less the extra size.
  const double diskBytes = static_cast<double>(container.fileSize) - info.extraSize;
  PrintOverheadWarning(diskBytes, static_cast<double>(kbpsSum * 1000 / 8 * reference), stream);
  PrintReturnCodeWarning(container.GetReturnCode(), stream);
}
