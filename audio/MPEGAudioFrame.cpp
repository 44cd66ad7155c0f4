/*
 * Decodes the frame header at a stream offset and derives the frame's byte size from it. Verifies
 * a Layer I CRC by rereading the protected bits through the stream's window, and hands the VBR
 * header search to CVBRHeader. A frame keeps a raw pointer to its stream and rereads through it.
 */
#include "audio/MPEGAudioFrame.h"

#include "audio/MPAException.h"
#include "audio/MPEGAudioStream.h"
#include "audio/VBRHeader.h"

namespace {

// `throw;` rethrows the same exception object, now carrying the file name that the header
// constructor cannot know.
CMPEGAudioHeader DecodeAt(CMPEGAudioStream* stream, uint32_t offset, bool reverse) {
  try {
    return CMPEGAudioHeader(stream->GetBytes(4, offset, false, reverse));
  } catch (CMPAException& error) {
    error.SetFileName(stream->GetFileName());
    throw;
  }
}

// Bits of a Layer I frame that its CRC protects: header bits 16 to 31, the CRC slot
// and the bit allocation (4 bits per sub-band and channel, one channel above the bound).
uint32_t LayerIProtectedBits(const CMPEGAudioHeader& header) {
  if (header.channelMode == CMPEGAudioHeader::SingleChannel) return 176;
  // The count is 32 header bits, 16 CRC bits, 8 allocation bits per band below the bound and 4
  // above it; e.g. bound 8 gives 176 + 32 = 208 bits.
  return 176 + 4 * static_cast<uint32_t>(header.bound);
}

}  // namespace

uint16_t ComputeCRC16(const uint8_t* bytes, uint32_t bitCount) {
  uint16_t crc = 0xFFFF;
  for (uint32_t bit = 16; bit < bitCount; ++bit) {
    // Example: a bitCount of 176 feeds bits 16 to 31 and 48 to 175, which is 144 bits.
    if (bit == 32) bit = 48;  // the stored CRC itself
    if (bit >= bitCount) break;
    const bool in = (bytes[bit / 8] >> (7 - bit % 8)) & 1;
    const bool top = (crc & 0x8000) != 0;
    crc = static_cast<uint16_t>(crc << 1);
    if (in != top) crc ^= 0x8005;
  }
  return crc;
}

CMPEGAudioFrame::CMPEGAudioFrame(CMPEGAudioStream* stream, uint32_t offset, bool reverse)
    : header_(DecodeAt(stream, offset, reverse)),
      stream_(stream),
      offset_(offset),
      frameSize_(header_.CalcFrameSize()) {}

bool CMPEGAudioFrame::VerifyCRC() const {
  if (!header_.hasCRC) return false;
  if (header_.layer != 0) return true;
  const uint32_t bits = LayerIProtectedBits(header_);
  uint32_t offset = offset_;
  // The CRC is computed before the read below, because that read may refill the window that
  // `bytes` points into.
  const uint8_t* bytes = stream_->GetBytes((bits + 7) / 8, offset, false);
  const uint16_t computed = ComputeCRC16(bytes, bits);
  uint32_t crcOffset = offset_ + 4;
  return computed == stream_->ReadBigEndian(2, crcOffset, false);
}

std::unique_ptr<CVBRHeader> CMPEGAudioFrame::FindVBRHeader() const { return CVBRHeader::Locate(*this); }
