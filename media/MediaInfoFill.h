#pragma once
#include <cstdint>
#include <string_view>

#include "media/MediaInfoTranslation.h"

namespace pelm {
class FileInfo;
struct FileTags;
}  // namespace pelm

// What the AVI chunk walker has counted so far, as the fill reads it. All zero while
// no walk has found movi data (every file that is not AVI).
struct AviWalkerCounts {
  static constexpr int kStreams = 10;  // the walker counts stream numbers 0 to 9
  int64_t moviTotal = 0;
  int64_t moviRemaining = 0;
  // Some RIFF had movi data and no error ended the walk of the last one: the counts
  // stand even when the last RIFF's movi is empty.
  bool anyRiffHadMovi = false;
  int64_t streamBytes[kStreams] = {};
  // The first audio bytes of each stream (null where none was captured).
  const uint8_t* capture[kStreams] = {};
  uint32_t captureBytes[kStreams] = {};
};

// Appends the values, tracks and tags that the media library and the walker give.
void FillFromMediaFields(const MediaFieldSource& fields, const AviWalkerCounts& walker,
                         pelm::FileInfo& info);

// One field of an mp3 file's APE tag: replaces the tag text its key names. Keys the
// record has no place for are printed; "Performer" is taken silently.
void ApplyApeTagField(std::string_view key, std::string_view value, pelm::FileTags& tags);
