#include "audio/Mp3VbrScan.h"

#include <optional>

#include "audio/MPAException.h"
#include "audio/MPEGAudioHeader.h"
#include "audio/VBRHeader.h"

namespace {

bool SyncAt(const uint8_t* data, int64_t length, int64_t position) {
  return position + 1 < length && IsFrameSync(data[position], data[position + 1]);
}

// The header at `position`, or nothing for bytes that are no header.
std::optional<CMPEGAudioHeader> HeaderAt(const uint8_t* data, int64_t position) {
  try {
    return CMPEGAudioHeader(data + position);
  } catch (const CMPAException&) {
    return std::nullopt;
  }
}

// An encoder's Xing or "Info" frame carries the stream's header instead of audio, and
// lame writes it at a higher bit rate when the stream's own is too low to hold it: its
// size says nothing about the audio frames after it.
bool IsXingFrame(const CMPEGAudioHeader& header, const uint8_t* data, int64_t length, int64_t position) {
  const int64_t at = position + 4 + header.SideInfoSize();
  return at + 4 <= length && CXINGHeader::IsXingId(data + at);
}

}  // namespace

bool IsMp3Vbr(const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return false;
  uint32_t previous = 0;
  int64_t position = 0;
  while (position < int64_t{length} - 1) {
    if (!SyncAt(data, length, position) || position + 4 > length) {
      ++position;
      continue;
    }
    const std::optional<CMPEGAudioHeader> header = HeaderAt(data, position);
    const uint32_t size = header ? header->CalcFrameSize() : 0;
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
    if (previous == 0 && IsXingFrame(*header, data, length, position)) {
      position = next;
      continue;
    }
    // Nothing later can take the answer back.
    if (previous > 0 && (previous > size ? previous - size : size - previous) >= 2) return true;
    previous = size;
    position = next;
  }
  return false;
}
