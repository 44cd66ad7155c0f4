#pragma once
#include <cstdint>

namespace pelm {
class TrackTimed;
class TrackVideo;
}  // namespace pelm

// Video flag bits of the reports.
enum VideoFlags : int { VideoFlagAnamorphic = 1, VideoFlagVariableRate = 4 };

int GetAspectRatioId(int width, int height);
int GetChannelId(int channels);
// Stores the aspect id and ORs the flag bits of the track into `flags`.
void GetVideoFlags(const pelm::TrackVideo& track, int& aspectRatioId, int& flags);
// kbit/s of a track from its size and duration (the file's when the track has none),
// or from its bit rate when its size is unknown.
void GetTrackBitrate(const pelm::TrackTimed& track, float& kbps, int64_t& size, float fileDuration);
const char* AspectRatioIdName(int id);
const char* ChannelIdName(int id);
const char* SubtitleTypeName(int codecId);
