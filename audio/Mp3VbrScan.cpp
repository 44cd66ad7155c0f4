#include "audio/Mp3VbrScan.h"

#include <cstring>

#include "audio/MPAException.h"
#include "audio/MPEGAudioHeader.h"

namespace {

bool SyncAt(const uint8_t* data, int64_t length, int64_t position) {
  return position + 1 < length && IsFrameSync(data[position], data[position + 1]);
}

// The size of the frame whose header is at `position`; 0 for a header that is no header.
uint32_t FrameSizeAt(const uint8_t* data, int64_t position) {
  try {
    return CMPEGAudioHeader(data + position).CalcFrameSize();
  } catch (const CMPAException&) {
    return 0;
  }
}

// An encoder's Xing or "Info" frame carries the stream's header instead of audio, and
// lame writes it at a higher bit rate when the stream's own is too low to hold it: its
// size says nothing about the audio frames after it.
bool IsXingFrame(const uint8_t* data, int64_t length, int64_t position) {
  try {
    const CMPEGAudioHeader header(data + position);
    const bool mono = header.channelMode == CMPEGAudioHeader::SingleChannel;
    const int64_t sideInfo = header.lsf ? (mono ? 9 : 17) : (mono ? 17 : 32);
    const int64_t at = position + 4 + sideInfo;
    if (at + 4 > length) return false;
    return std::memcmp(data + at, "Xing", 4) == 0 || std::memcmp(data + at, "Info", 4) == 0;
  } catch (const CMPAException&) {
    return false;
  }
}

}  // namespace

bool IsMp3Vbr(const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return false;
  bool vbr = false;
  uint32_t previous = 0;
  int64_t position = 0;
  while (position < int64_t{length} - 1) {
    if (!SyncAt(data, length, position) || position + 4 > length) {
      ++position;
      continue;
    }
    const uint32_t size = FrameSizeAt(data, position);
    if (size < 2) {
      ++position;
      continue;
    }
    const int64_t next = position + size;
    const bool confirmed = next + 1 >= length || SyncAt(data, length, next);
    if (!confirmed) {
      ++position;
      continue;
    }
    if (previous == 0 && IsXingFrame(data, length, position)) {
      position = next;
      continue;
    }
    if (previous > 0 && (previous > size ? previous - size : size - previous) >= 2) vbr = true;
    previous = size;
    position = next;
  }
  return vbr;
}
