#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CMPEGAudioFrame;
class CMPEGAudioStream;

// The VBR header that the first frame of an MPEG audio file may carry in place of
// audio: Xing ("Xing", or "Info" for constant bit rate) or Fraunhofer VBRI. It gives
// the total frames and bytes, a quality value and a table for seeking.
class CVBRHeader {
 public:
  virtual ~CVBRHeader() = default;
  // The byte offset of a point of the song in percent (0 to below 100).
  virtual int32_t GetOffsetAtPercent(float percent) const = 0;

  // A Xing/Info header, else a VBRI header, else null. Reads may throw CMPAException.
  static std::unique_ptr<CVBRHeader> Locate(const CMPEGAudioFrame& frame);
  // Compares the four bytes at `offset` with `id`; the offset moves on by 4 either way.
  static bool CheckID(CMPEGAudioStream& stream, uint32_t& offset, const char id[4]);

  uint32_t bytes = 0;
  uint32_t frames = 0;
  CMPEGAudioStream* stream = nullptr;
  uint32_t offset = 0;  // the byte after the four-byte identifier
  int32_t quality = 0;
  std::vector<int32_t> toc;
  uint32_t tocCount = 0;

 protected:
  CVBRHeader(CMPEGAudioStream* source, uint32_t at) : stream(source), offset(at) {}
};

class CXINGHeader final : public CVBRHeader {
 public:
  static std::unique_ptr<CVBRHeader> Locate(const CMPEGAudioFrame& frame);
  // "Xing" or "Info" in the four bytes: both identifiers sit at the same place.
  static bool IsXingId(const uint8_t* bytes);
  CXINGHeader(const CMPEGAudioFrame& frame, uint32_t at);
  int32_t GetOffsetAtPercent(float percent) const override;
};

class CVBRIHeader final : public CVBRHeader {
 public:
  static std::unique_ptr<CVBRHeader> Locate(const CMPEGAudioFrame& frame);
  CVBRIHeader(const CMPEGAudioFrame& frame, uint32_t at);
  int32_t GetOffsetAtPercent(float percent) const override;

  int32_t version = 0;
  float delay = 0;
  int32_t tocScale = 0;
  int32_t tocEntrySize = 0;
  int32_t framesPerEntry = 0;
  uint32_t lengthSeconds = 0;

 private:
  int32_t SeekPointByTime(float milliseconds) const;
};
