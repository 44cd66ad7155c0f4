#include "audio/VBRHeader.h"

#include <cmath>
#include <cstring>

#include "audio/MPEGAudioFrame.h"
#include "audio/MPEGAudioStream.h"
#include "platform/Saturate.h"

namespace {

constexpr uint32_t kXingFrames = 1, kXingBytes = 2, kXingToc = 4, kXingQuality = 8;
constexpr uint32_t kXingTocEntries = 100;
// Where a VBRI header sits after the frame's first byte.
constexpr uint32_t kVbriOffset = 36;

}  // namespace

bool CVBRHeader::CheckID(CMPEGAudioStream& stream, uint32_t& offset, const char id[4]) {
  const uint8_t* bytes = stream.GetBytes(4, offset, true);
  return std::memcmp(bytes, id, 4) == 0;
}

std::unique_ptr<CVBRHeader> CVBRHeader::Locate(const CMPEGAudioFrame& frame) {
  if (auto xing = CXINGHeader::Locate(frame)) return xing;
  return CVBRIHeader::Locate(frame);
}

std::unique_ptr<CVBRHeader> CXINGHeader::Locate(const CMPEGAudioFrame& frame) {
  uint32_t offset = frame.Offset() + 4 + frame.Header().SideInfoSize();
  if (!IsXingId(frame.Stream()->GetBytes(4, offset, true))) return nullptr;
  return std::make_unique<CXINGHeader>(frame, offset);
}

bool CXINGHeader::IsXingId(const uint8_t* bytes) {
  return std::memcmp(bytes, "Xing", 4) == 0 || std::memcmp(bytes, "Info", 4) == 0;
}

CXINGHeader::CXINGHeader(const CMPEGAudioFrame& frame, uint32_t at) : CVBRHeader(frame.Stream(), at) {
  uint32_t position = at;
  const uint32_t flags = stream->ReadBigEndian(4, position);
  if (flags & kXingFrames) frames = stream->ReadBigEndian(4, position);
  if (flags & kXingBytes) bytes = stream->ReadBigEndian(4, position);
  if (flags & kXingToc) {
    toc.resize(kXingTocEntries);
    for (uint32_t i = 0; i < kXingTocEntries; ++i) toc[i] = static_cast<int32_t>(*stream->GetBytes(1, position, true));
    tocCount = kXingTocEntries;
  }
  quality = (flags & kXingQuality) ? static_cast<int32_t>(stream->ReadBigEndian(4, position)) : -1;
}

int32_t CXINGHeader::GetOffsetAtPercent(float percent) const {
  // Outside the table's domain the answer is the start or the end of the audio.
  if (tocCount < kXingTocEntries || !(percent >= 0.0f)) return 0;
  if (percent >= 100.0f) return TruncateToInt32(bytes);
  const int i = static_cast<int>(percent);
  const float a = static_cast<float>(toc[i]);
  const float b = i >= 99 ? 256.0f : static_cast<float>(toc[i + 1]);
  const float x = a + (percent - static_cast<float>(i)) * (b - a);
  // A stored byte count past 2 GiB saturates: offsets are 32-bit signed.
  return TruncateToInt32(x / 256.0f * static_cast<float>(bytes));
}

std::unique_ptr<CVBRHeader> CVBRIHeader::Locate(const CMPEGAudioFrame& frame) {
  uint32_t offset = frame.Offset() + kVbriOffset;
  if (!CheckID(*frame.Stream(), offset, "VBRI")) return nullptr;
  return std::make_unique<CVBRIHeader>(frame, offset);
}

CVBRIHeader::CVBRIHeader(const CMPEGAudioFrame& frame, uint32_t at) : CVBRHeader(frame.Stream(), at) {
  uint32_t position = at;
  version = static_cast<int32_t>(stream->ReadBigEndian(2, position));
  delay = static_cast<float>(stream->ReadBigEndian(2, position));
  quality = static_cast<int32_t>(stream->ReadBigEndian(2, position));
  bytes = stream->ReadBigEndian(4, position);
  frames = stream->ReadBigEndian(4, position);
  tocCount = stream->ReadBigEndian(2, position) + 1;
  tocScale = static_cast<int32_t>(stream->ReadBigEndian(2, position));
  tocEntrySize = static_cast<int32_t>(stream->ReadBigEndian(2, position));
  framesPerEntry = static_cast<int32_t>(stream->ReadBigEndian(2, position));
  // Entries wider than four bytes cannot be read as one value: the table stays empty.
  if (tocEntrySize >= 1 && tocEntrySize <= 4) {
    toc.resize(tocCount);
    for (uint32_t i = 0; i < tocCount; ++i)
      toc[i] = static_cast<int32_t>(stream->ReadBigEndian(static_cast<uint32_t>(tocEntrySize), position));
  }
  const CMPEGAudioHeader& header = frame.Header();
  if (header.sampleRate > 0) {
    lengthSeconds = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(header.samplesPerFrame)) *
                                          frames / static_cast<uint32_t>(header.sampleRate));
  }
}

int32_t CVBRIHeader::GetOffsetAtPercent(float percent) const {
  return SeekPointByTime(percent / 100.0f * static_cast<float>(lengthSeconds) * 1000.0f);
}

int32_t CVBRIHeader::SeekPointByTime(float t) const {
  // Without a usable table every point is the start.
  if (toc.empty() || framesPerEntry <= 0 || lengthSeconds == 0) return 0;
  const float length = static_cast<float>(lengthSeconds) * 1000.0f;
  const float perEntry = length / static_cast<float>(toc.size());
  if (t > length) t = length;
  int64_t sum = 0;
  float accumulated = 0;
  size_t i = 0;
  if (t >= 0) {
    do {
      sum += toc[i];
      accumulated += perEntry;
      ++i;
    } while (accumulated <= t && i < toc.size());
  }
  if (i == 0) return 0;
  const float f = static_cast<float>(framesPerEntry) *
                  ((accumulated - t) / perEntry + 1.0f / (2.0f * static_cast<float>(framesPerEntry)));
  // When the entries' times add up to less than t (rounding over a long table), f is
  // negative: no part of the last entry is taken back and the point is the table's end.
  const auto entryFrames = SaturatingTruncate<uint32_t>(f);
  const int64_t back = static_cast<int64_t>(entryFrames) * toc[i - 1] / framesPerEntry;
  return TruncateToInt32(static_cast<double>(SaturatingSubtract(sum, back)));
}
