#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "report/ReportStream.h"
#include "report/ReportWriters.h"

// One line per video track, fields split by tabs, for lists that other tools sort
// and filter.
void WriteListReport(MediaContainer& container, ReportStream& stream) {
  pelm::FileInfo info;
  container.Fill(info);
  for (const auto& track : info.tracks) {
    if (track->GetType() != pelm::TrackTypeVideo) continue;
    const auto& video = static_cast<const pelm::TrackVideo&>(*track);
    stream << video.codecId;
    if (!video.codec.empty()) stream << '/' << video.codec;
    stream << '\t' << video.width << 'x' << video.height << '\t' << video.displayWidth << 'x' << video.displayHeight
           << '\t' << video.encoder << '\t' << video.settings;
  }
}
