#include "ogg/OggTrack.h"

#include <algorithm>
#include <cstring>

OggTrack::OggTrack(int32_t serialNumber) : serialNumber(serialNumber), header(kHeaderSize, 0) {
  vorbis_info_init(&vorbisInfo);
  vorbis_comment_init(&vorbisComment);
}

// A stream state that was never set up is all zeros, which ogg_stream_clear passes over.
OggTrack::~OggTrack() {
  ogg_stream_clear(&streamState);
  vorbis_comment_clear(&vorbisComment);
  vorbis_info_clear(&vorbisInfo);
}

bool OggTrack::InitStream() { return ogg_stream_init(&streamState, serialNumber) == 0; }

void OggTrack::SetHeader(size_t size, const uint8_t* bytes) {
  header.assign(std::max(size, kHeaderSize), 0);
  if (bytes != nullptr && size > 0) std::memcpy(header.data(), bytes, size);
}

void OggTrack::ResetGranule(bool startAtMinusOne, bool granuleEnds) {
  granule = (startAtMinusOne ? -1 : 0) + (granuleEnds ? 0 : 1);
  granuleOffset = -granule;
  granuleIsEnd = granuleEnds;
}

namespace {

template <typename T>
T ReadLittle(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
  return static_cast<T>(value);
}

template <typename T>
void WriteLittle(std::vector<uint8_t>& bytes, size_t offset, T value) {
  const auto bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

int64_t OggTrack::HeaderInt64(size_t offset) const { return ReadLittle<int64_t>(header, offset); }
int32_t OggTrack::HeaderInt32(size_t offset) const { return ReadLittle<int32_t>(header, offset); }
int16_t OggTrack::HeaderInt16(size_t offset) const { return ReadLittle<int16_t>(header, offset); }
void OggTrack::SetHeaderInt64(size_t offset, int64_t value) { WriteLittle(header, offset, value); }
void OggTrack::SetHeaderInt32(size_t offset, int32_t value) { WriteLittle(header, offset, value); }
void OggTrack::SetHeaderInt16(size_t offset, int16_t value) { WriteLittle(header, offset, value); }
