#pragma once
#include <cstdint>
#include <memory>

#include "audio/MPEGAudioHeader.h"

class CMPEGAudioStream;
class CVBRHeader;

// The CRC-16 of MPEG audio frames (polynomial 0x8005, start 0xFFFF, most significant
// bit first) over bits 16 to bitCount - 1 of `bytes`, leaving out bits 32 to 47 (the
// stored CRC). `bytes` holds at least ceil(bitCount / 8) bytes.
uint16_t ComputeCRC16(const uint8_t* bytes, uint32_t bitCount);

// One frame at a file offset. Refers to the stream, so it must not outlive it.
class CMPEGAudioFrame {
 public:
  // Reads and decodes the header at `offset`; a header error is thrown on with the
  // stream's file name.
  CMPEGAudioFrame(CMPEGAudioStream* stream, uint32_t offset, bool reverse = false);

  // False without CRC. Layers II and III are taken as correct; Layer I is checked.
  bool VerifyCRC() const;
  // The Xing/Info or VBRI header this frame carries, or null.
  std::unique_ptr<CVBRHeader> FindVBRHeader() const;

  const CMPEGAudioHeader& Header() const { return header_; }
  uint32_t Offset() const { return offset_; }
  uint32_t FrameSize() const { return frameSize_; }
  uint32_t EndOffset() const { return offset_ + frameSize_; }
  CMPEGAudioStream* Stream() const { return stream_; }

 private:
  CMPEGAudioHeader header_;
  CMPEGAudioStream* stream_;
  uint32_t offset_;
  uint32_t frameSize_;
};
