/*
 * Holds one logical stream's libogg and libvorbis state plus a little-endian copy of its OGM
 * stream header, which the parser reads and writes by fixed field offsets. The constructor
 * zero-fills that copy to 56 bytes and initialises the Vorbis records, InitStream must succeed
 * before pages are fed, and the destructor releases all three states.
 */
#include "ogg/OggTrack.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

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
  // Shorter input is zero-padded to 56 bytes so every fixed offset stays inside the copy; longer
  // input is kept whole.
  header.assign(std::max(size, kHeaderSize), 0);
  if (bytes != nullptr && size > 0) std::memcpy(header.data(), bytes, size);
}

void OggTrack::ResetGranule(bool startAtMinusOne, bool granuleEnds) {
  // The offset cancels the start value so durations count from zero: video (true, true) starts at
  // -1 with offset 1, text (true, false) starts at 0.
  granule = (startAtMinusOne ? -1 : 0) + (granuleEnds ? 0 : 1);
  granuleOffset = -granule;
  granuleIsEnd = granuleEnds;
}

// No bounds check: the listed offsets all end by byte 56, and SetHeader never leaves the copy
// shorter.
int64_t OggTrack::HeaderInt64(size_t offset) const { return static_cast<int64_t>(LoadLittle64(&header[offset])); }
int32_t OggTrack::HeaderInt32(size_t offset) const { return static_cast<int32_t>(LoadLittle32(&header[offset])); }
int16_t OggTrack::HeaderInt16(size_t offset) const { return static_cast<int16_t>(LoadLittle16(&header[offset])); }
void OggTrack::SetHeaderInt64(size_t offset, int64_t value) { StoreLittle64(&header[offset], static_cast<uint64_t>(value)); }
void OggTrack::SetHeaderInt32(size_t offset, int32_t value) { StoreLittle32(&header[offset], static_cast<uint32_t>(value)); }
void OggTrack::SetHeaderInt16(size_t offset, int16_t value) { StoreLittle16(&header[offset], static_cast<uint16_t>(value)); }
