#pragma once
#include <cstddef>

#include "media/FileInfo.h"

// The record's tracks as the classes the tests know they are.
inline const pelm::TrackVideo& VideoAt(const pelm::FileInfo& info, size_t i) {
  return *static_cast<const pelm::TrackVideo*>(info.tracks.at(i).get());
}
inline const pelm::TrackAudio& AudioAt(const pelm::FileInfo& info, size_t i) {
  return *static_cast<const pelm::TrackAudio*>(info.tracks.at(i).get());
}
