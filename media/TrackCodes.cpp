#include "media/TrackCodes.h"

#include <cmath>
#include <limits>

#include "media/FileInfo.h"
#include "media/TrackCodeTables.h"

using namespace track_code_tables;

namespace {

// Width and height as a shape in thousandths, truncated like the service expects.
int64_t ShapeOf(int width, int height) { return int64_t{width} * 1000 / height; }

// h × ar truncated toward zero; values no int can hold keep the coded width.
int CorrectedWidth(int height, float aspectRatio, int codedWidth) {
  float width = static_cast<float>(height) * aspectRatio;
  if (!std::isfinite(width) || width >= static_cast<float>(std::numeric_limits<int>::max()) ||
      width <= static_cast<float>(std::numeric_limits<int>::min()))
    return codedWidth;
  return static_cast<int>(width);
}

}  // namespace

int GetAspectRatioId(int width, int height) {
  for (const AspectSize& size : kAspectSizes) {
    if (size.width == width && size.height == height) return size.id;
  }
  return kAspectOther;
}

int GetChannelId(int channels) {
  if (channels < 0 || channels >= static_cast<int>(std::size(kChannelIds))) return kChannelOther;
  return kChannelIds[channels];
}

void GetVideoFlags(const pelm::TrackVideo& track, int& aspectRatioId, int& flags) {
  int width = track.width;
  int height = track.height;
  bool shapeDiffers = false;
  if (track.displayWidth > 0 || track.displayHeight > 0) {
    // A zero height has no shape to compare; such a track is judged by its aspect
    // ratio below, like one without a display size.
    if (track.displayHeight != 0 && track.height != 0 &&
        ShapeOf(track.displayWidth, track.displayHeight) != ShapeOf(track.width, track.height)) {
      flags |= VideoFlagAnamorphic;
      shapeDiffers = true;
    }
  }
  if (!shapeDiffers && track.aspectRatio > 0) {
    int corrected = CorrectedWidth(track.height, track.aspectRatio, track.width);
    if (corrected != track.width) {
      flags |= VideoFlagAnamorphic;
      width = corrected;
    }
  }
  if (track.displayWidth > 0 && track.displayHeight > 0) {
    width = track.displayWidth;
    height = track.displayHeight;
  }
  aspectRatioId = GetAspectRatioId(width, height);
  if (track.rate < 1) flags |= VideoFlagVariableRate;
}

void GetTrackBitrate(const pelm::TrackTimed& track, float& kbps, int64_t& size, float fileDuration) {
  kbps = static_cast<float>(track.bitrate);
  size = track.size;
  float duration = track.duration > 0 ? track.duration : fileDuration;
  if (size == 0) {
    kbps = static_cast<float>(track.bitrate) / 1000;
    return;
  }
  // Whole kbit are counted before the division by the playing time.
  uint64_t kbit = static_cast<uint64_t>(size) * 8 / 1000;
  // Without any playing time there is no rate to give; 0 reads as "unknown".
  kbps = duration > 0 ? static_cast<float>(static_cast<double>(kbit) / duration) : 0;
}

const char* AspectRatioIdName(int id) {
  for (const IdName& entry : kAspectNames) {
    if (entry.id == id) return entry.name.data();
  }
  return kAspectUnknownName.data();
}

const char* ChannelIdName(int id) {
  for (const IdName& entry : kChannelNames) {
    if (entry.id == id) return entry.name.data();
  }
  return kChannelUnknownName.data();
}

const char* SubtitleTypeName(int codecId) {
  for (const SubtitleKind& kind : kSubtitleKinds) {
    if (codecId >= kind.first && codecId <= kind.last) return kind.name.data();
  }
  return kSubtitleOtherName.data();
}
