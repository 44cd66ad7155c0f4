#include "audio/Mp3VbrScan.h"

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
    if (previous > 0 && (previous > size ? previous - size : size - previous) >= 2) vbr = true;
    previous = size;
    position = next;
  }
  return vbr;
}
