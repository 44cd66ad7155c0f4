#pragma once
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <vector>

#include "ogg/Rational.h"

// What the reader keeps of one logical bitstream of an Ogg file.
class OggTrack {
 public:
  // Kind flags: the low byte is the OGM kind, 0x100 marks Vorbis, the top bit a stream
  // that was not recognised (or whose Vorbis identification did not decode).
  static constexpr uint32_t kDirectShow = 1;
  static constexpr uint32_t kVideo = 2;
  static constexpr uint32_t kAudio = 4;
  static constexpr uint32_t kText = 8;
  static constexpr uint32_t kVorbis = 0x104;
  static constexpr uint32_t kUnrecognised = 0x80000000u;

  // The OGM stream header as copied from the packet after its type byte.
  static constexpr size_t kHeaderSize = 56;
  static constexpr size_t kOffsetSubtype = 8;
  static constexpr size_t kOffsetHeaderSize = 12;
  static constexpr size_t kOffsetTimeUnit = 16;
  static constexpr size_t kOffsetSamplesPerUnit = 24;
  static constexpr size_t kOffsetDefaultLength = 32;
  static constexpr size_t kOffsetBufferSize = 36;
  static constexpr size_t kOffsetBitsPerSample = 40;
  static constexpr size_t kOffsetWidth = 44;  // audio: channels (16 bits), block align (16 bits)
  static constexpr size_t kOffsetChannels = 44;
  static constexpr size_t kOffsetBlockAlign = 46;
  static constexpr size_t kOffsetHeight = 48;  // audio: average bytes per second
  static constexpr size_t kOffsetAverageBytes = 48;

  explicit OggTrack(int32_t serialNumber);
  virtual ~OggTrack();
  OggTrack(const OggTrack&) = delete;
  OggTrack& operator=(const OggTrack&) = delete;

  bool InitStream();
  // The header becomes max(size, 56) zero bytes with `size` bytes copied in.
  void SetHeader(size_t size, const uint8_t* bytes);
  void ResetGranule(bool startAtMinusOne, bool granuleEnds);

  // Little-endian fields of the header copy; always within its 56 bytes.
  int64_t HeaderInt64(size_t offset) const;
  int32_t HeaderInt32(size_t offset) const;
  int16_t HeaderInt16(size_t offset) const;
  void SetHeaderInt64(size_t offset, int64_t value);
  void SetHeaderInt32(size_t offset, int32_t value);
  void SetHeaderInt16(size_t offset, int16_t value);

  int32_t serialNumber;
  uint32_t kindFlags = 0;
  ogg_stream_state streamState{};
  int64_t granule = 0;
  bool granuleIsEnd = true;
  int64_t granuleOffset = 0;
  int64_t duration = 0;  // microseconds
  int64_t dataBytes = 0;
  vorbis_info vorbisInfo{};
  vorbis_comment vorbisComment{};
  std::vector<uint8_t> header;
  Rational rate{0, 1};
  int32_t previousBlockSize = 0;
};
