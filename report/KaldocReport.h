#pragma once

class ReportStream;
namespace pelm {
class TrackVideo;
class TrackAudio;
class TrackSubtitle;
}  // namespace pelm

// Pieces of the older XML report, written as text lines (not through an XML tree).
void WriteKaldocDuration(ReportStream& stream, double seconds);
void WriteKaldocVideo(ReportStream& stream, const pelm::TrackVideo& track, float fileDuration);
void WriteKaldocAudio(ReportStream& stream, const pelm::TrackAudio& track, float fileDuration);
void WriteKaldocSubtitle(ReportStream& stream, const pelm::TrackSubtitle& track);
// The subtitle kind bits of this report for a subtitle codec number.
int SubtitleFlagsOf(int codecId);
