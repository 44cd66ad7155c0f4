#pragma once
#include <string_view>

namespace pelm {
class Track;
}

// The service's codec numbers: video from 0 (1 unknown), audio from 257 (unknown),
// subtitles from 513 (unknown); -1 when no rule knows the text.
int GetCodecId(const pelm::Track& track);
int CodecIdFromName(const char* name);
int ApplyEncoderOverride(int id, const char* encoder);
int CodecIdFromNames(const char* fallback, const char* codec);
int CodecIdFromMatroskaId(const char* id, const char* second);
const char* CodecIdName(int id);
