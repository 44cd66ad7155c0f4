#pragma once

class ReportStream;
namespace pelm {
class TrackVideo;
class TrackAudio;
class TrackSubtitle;
}  // namespace pelm

// Blocks of the detailed report, one per track; the video and audio blocks return the
// track's kbit/s for the report's totals.
float WriteVideoDetails(ReportStream& stream, const pelm::TrackVideo& track, float fileDuration);
float WriteAudioDetails(ReportStream& stream, const pelm::TrackAudio& track, float fileDuration);
void WriteSubtitleDetails(ReportStream& stream, const pelm::TrackSubtitle& track);
