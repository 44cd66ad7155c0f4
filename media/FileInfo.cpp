#include "media/FileInfo.h"

namespace pelm {

void DestroyTrack(Track* track) {
  if (track == nullptr) return;
  switch (track->GetType()) {
    case TrackTypeVideo: delete static_cast<TrackVideo*>(track); break;
    case TrackTypeAudio: delete static_cast<TrackAudio*>(track); break;
    case TrackTypeSubtitle: delete static_cast<TrackSubtitle*>(track); break;
    default: break;  // plain Track and TrackTimed cannot be created on their own
  }
}

FileInfo::~FileInfo() {
  for (Track* track : tracks) DestroyTrack(track);
}

}  // namespace pelm
