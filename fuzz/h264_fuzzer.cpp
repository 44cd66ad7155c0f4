// The stream checks of Matroska video tracks over arbitrary bytes: the first byte picks
// the framing (length-prefixed AVC or start codes) and the size of the codec private
// part, the rest is the captured frame data; the same bytes also serve as block
// timecodes and as MPEG-4 user data.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "media/FileInfo.h"
#include "media/StreamChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool avc = (data[0] & 0x80) != 0;
  const size_t privateSize = std::min<size_t>(data[0] & 0x3F, size - 1);
  const std::span<const uint8_t> codecPrivate(data + 1, privateSize);
  const std::span<const uint8_t> captured(data + 1 + privateSize, size - 1 - privateSize);

  pelm::TrackVideo video;
  video.width = 720;
  video.height = 576;
  video.encoder = FindMpeg4UserData(captured);
  std::vector<int64_t> timecodes(captured.size() / 8);
  if (!timecodes.empty()) std::memcpy(timecodes.data(), captured.data(), timecodes.size() * 8);
  AnalyseTimecodes(timecodes, video);
  CheckAvcSar(avc ? "V_MPEG4/ISO/AVC" : "V_MPEG4/ISO/ASP", codecPrivate, captured, video);
  return 0;
}
