#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "media/AvcSarTable.h"
#include "media/FileInfo.h"
#include "media/StreamChecks.h"
#include "platform/Console.h"

namespace {

constexpr std::string_view kAvcCodecId = "V_MPEG4/ISO/AVC";
constexpr size_t kMinAvcConfigSize = 6;    // up to the NAL length size byte
constexpr size_t kPrefixGrowthUnits = 100;  // units whose prefix may grow to 4 bytes
constexpr uint32_t kStartCode = 1;          // 00 00 00 01
constexpr uint32_t kNalSei = 6;
constexpr uint32_t kNalSps = 7;
constexpr uint32_t kNalPps = 8;
constexpr uint32_t kNalDelimiter = 9;
constexpr uint32_t kNalSpsExtension = 13;
constexpr uint32_t kNalSubsetSps = 15;
constexpr size_t kNalHeaderEnd = 5;         // start code and the unit's header byte
constexpr uint32_t kSeiUserDataUnregistered = 5;
constexpr uint64_t kSeiUuidBytes = 16;
constexpr uint32_t kHighProfiles = 100;    // profile_idc from here on carries chroma fields
constexpr uint64_t kChroma444 = 3;
constexpr uint64_t kMaxRefFramesInPocCycle = 255;
constexpr uint64_t kMaxCpbCount = 32;

uint64_t ReadBigEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

// A byte-counted SEI field: 0xFF bytes add 255 each, the first other byte ends it.
uint64_t ReadSeiNumber(BitReader& reader) {
  uint64_t value = 0;
  uint32_t byte = 0;
  do {
    byte = reader.Read(8);
    value += byte;
  } while (byte == 0xFF);
  return value;
}

// The user_data_unregistered text: printable bytes up to the first other byte; the
// last byte read counts as its end whatever it holds.
std::string UserDataText(std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return {};
  bytes.back() = 0;
  std::string text;
  for (uint8_t byte : bytes) {
    if (byte < 0x20 || byte > 0x7E) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// se(v) codes share the ue(v) layout; only the scaling lists need their value.
int64_t ReadSignedExpGolomb(BitReader& reader) {
  const uint64_t code = ReadExpGolomb(reader);
  const int64_t magnitude = static_cast<int64_t>((code + 1) / 2);
  return (code % 2 == 1) ? magnitude : -magnitude;
}

void SkipScalingList(BitReader& reader, int size) {
  int64_t lastScale = 8;
  int64_t nextScale = 8;
  for (int j = 0; j < size && !reader.Underrun(); ++j) {
    if (nextScale != 0) nextScale = ((lastScale + ReadSignedExpGolomb(reader)) % 256 + 256) % 256;
    if (nextScale != 0) lastScale = nextScale;
  }
}

void SkipScalingMatrix(BitReader& reader, uint64_t chromaFormat) {
  const int lists = chromaFormat != kChroma444 ? 8 : 12;
  for (int i = 0; i < lists; ++i)
    if (reader.Read(1) != 0) SkipScalingList(reader, i < 6 ? 16 : 64);
}

void SkipUe(BitReader& reader, int count) {
  for (int i = 0; i < count; ++i) ReadExpGolomb(reader);
}

// HRD parameters of the VUI; false when the CPB count is out of H.264's range.
bool SkipHrdParameters(BitReader& reader) {
  const uint64_t cpbCount = ReadExpGolomb(reader) + 1;
  if (cpbCount > kMaxCpbCount) return false;
  reader.Skip(8);  // bit_rate_scale, cpb_size_scale
  for (uint64_t i = 0; i < cpbCount; ++i) {
    SkipUe(reader, 2);
    reader.Skip(1);
  }
  reader.Skip(20);  // four 5-bit delay and length fields
  return true;
}

void ReadAspectRatio(BitReader& reader, uint32_t& sarWidth, uint32_t& sarHeight) {
  const uint32_t idc = reader.Read(8);
  if (idc == kAvcExtendedSar) {
    sarWidth = reader.Read(16);
    sarHeight = reader.Read(16);
  } else if (idc < std::size(kAvcSampleAspects)) {
    sarWidth = kAvcSampleAspects[idc].width;
    sarHeight = kAvcSampleAspects[idc].height;
  } else {
    // Reserved values: decoders take them as unspecified.
    sarWidth = 0;
    sarHeight = 0;
  }
}

// The VUI from its aspect ratio to its end; false when it holds values H.264 forbids.
bool ReadVui(BitReader& reader, uint32_t& sarWidth, uint32_t& sarHeight) {
  if (reader.Read(1) != 0) ReadAspectRatio(reader, sarWidth, sarHeight);
  if (reader.Read(1) != 0) reader.Skip(1);  // overscan
  if (reader.Read(1) != 0) {                // video signal type
    reader.Skip(4);                         // video_format, video_full_range_flag
    if (reader.Read(1) != 0) reader.Skip(24);  // colour description
  }
  if (reader.Read(1) != 0) SkipUe(reader, 2);  // chroma location
  if (reader.Read(1) != 0) reader.Skip(65);     // timing info
  const bool nalHrd = reader.Read(1) != 0;
  if (nalHrd && !SkipHrdParameters(reader)) return false;
  const bool vclHrd = reader.Read(1) != 0;
  if (vclHrd && !SkipHrdParameters(reader)) return false;
  if (nalHrd || vclHrd) reader.Skip(1);  // low_delay_hrd_flag
  reader.Skip(1);                        // pic_struct_present_flag
  if (reader.Read(1) != 0) {             // bitstream restriction
    reader.Skip(1);
    SkipUe(reader, 6);
  }
  return true;
}

// Fields from pic_order_cnt_type on; false for a cycle longer than H.264 allows.
bool SkipPicOrderCount(BitReader& reader) {
  const uint64_t type = ReadExpGolomb(reader);
  if (type == 0) {
    ReadExpGolomb(reader);
  } else if (type == 1) {
    reader.Skip(1);
    SkipUe(reader, 2);
    const uint64_t cycle = ReadExpGolomb(reader);
    if (cycle > kMaxRefFramesInPocCycle) return false;
    SkipUe(reader, static_cast<int>(cycle));
  }
  return true;
}

// Parameter sets and access unit delimiters may come before a frame's SEI; the walk
// passes them on to the next unit.
bool PassesToNextUnit(uint32_t type) {
  return type == kNalSps || type == kNalPps || type == kNalDelimiter || type == kNalSpsExtension ||
         type == kNalSubsetSps;
}

// Where the next four-byte start code begins, at or after from; the data's length when
// there is none or the next start code has three bytes (those are not walked).
size_t NextStartCode(std::span<const uint8_t> bytes, size_t from) {
  for (size_t i = from; i + 3 <= bytes.size(); ++i) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
    return (i > from && bytes[i - 1] == 0) ? i - 1 : bytes.size();
  }
  return bytes.size();
}

int SaturateToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

void ApplySampleAspect(uint32_t sarWidth, uint32_t sarHeight, pelm::TrackVideo& video) {
  if (sarWidth == 0 || sarHeight == 0) return;  // the unspecified ratio
  const int h = SaturateToInt(static_cast<int64_t>(video.height) * sarHeight / sarWidth);
  if (video.displayWidth == 0 || video.displayHeight == 0) {
    video.displayWidth = video.width;
    video.displayHeight = h;
  } else if (video.displayHeight != h) {
    ConsolePrintf("\tMISMATCH! %dx%d - %dx%d sar(%ux%u)\n", video.width, video.height, video.displayWidth,
                  video.displayHeight, sarWidth, sarHeight);
    char note[48];
    std::snprintf(note, sizeof note, "sar(%ux%u)", sarWidth, sarHeight);
    video.notes.emplace_back(note);
  }
}

}  // namespace

uint64_t ReadExpGolomb(BitReader& reader) {
  unsigned zeros = 0;
  while (zeros < 32 && reader.BitsLeft() > 0 && reader.Read(1) == 0) ++zeros;
  if (zeros == 0) return 0;
  return ((uint64_t{1} << zeros) - 1) + reader.Read(zeros);
}

std::string ReadSeiUserData(BitReader& reader) {
  const uint64_t type = ReadSeiNumber(reader);
  const uint64_t size = ReadSeiNumber(reader);
  if (size <= kSeiUuidBytes) return {};
  reader.Skip(kSeiUuidBytes * 8);
  // A size past the end of the data is cut to what is there.
  const uint64_t remaining = std::min(size - kSeiUuidBytes, reader.BitsLeft() / 8);
  if (type != kSeiUserDataUnregistered) {
    reader.Skip(remaining * 8 + 8);
    reader.Align();
    return {};
  }
  std::vector<uint8_t> bytes(remaining);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(reader.Read(8));
  reader.Skip(8);
  reader.Align();
  return UserDataText(bytes);
}

void ParseAvcSps(BitReader& reader, uint32_t& sarWidth, uint32_t& sarHeight) {
  const uint32_t profile = reader.Read(8);
  reader.Skip(16);  // constraint flags, reserved bits, level_idc
  ReadExpGolomb(reader);  // seq_parameter_set_id
  if (profile >= kHighProfiles) {
    const uint64_t chromaFormat = ReadExpGolomb(reader);
    if (chromaFormat == kChroma444) reader.Skip(1);  // separate_colour_plane_flag
    SkipUe(reader, 2);                               // bit depths
    reader.Skip(1);                                  // qpprime_y_zero_transform_bypass_flag
    if (reader.Read(1) != 0) SkipScalingMatrix(reader, chromaFormat);
  }
  ReadExpGolomb(reader);  // log2_max_frame_num_minus4
  if (!SkipPicOrderCount(reader)) return;
  ReadExpGolomb(reader);  // num_ref_frames
  reader.Skip(1);         // gaps_in_frame_num_value_allowed_flag
  SkipUe(reader, 2);      // picture size in macroblocks
  if (reader.Read(1) == 0) reader.Skip(1);  // frame_mbs_only_flag, mb_adaptive_frame_field_flag
  reader.Skip(1);                           // direct_8x8_inference_flag
  if (reader.Read(1) != 0) SkipUe(reader, 4);  // frame cropping
  if (reader.Read(1) != 0 && !ReadVui(reader, sarWidth, sarHeight)) return;
  reader.Skip(1);  // rbsp_stop_one_bit
  reader.Align();
}

void ScanAvcNalUnits(std::span<const uint8_t> bytes, uint32_t& sarWidth, uint32_t& sarHeight,
                     std::string& settings) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const std::span<const uint8_t> rest = bytes.subspan(pos);
    BitReader reader(rest);
    const uint32_t startCode = reader.Read(32);
    if (reader.BitsLeft() < 8 || startCode != kStartCode) return;
    if (reader.Read(1) != 0) return;  // forbidden_zero_bit
    reader.Skip(2);                   // nal_ref_idc
    const uint32_t type = reader.Read(5);
    if (type == kNalSei) {
      // The next unit must follow the message at once; the reader stays byte-aligned.
      settings = ReadSeiUserData(reader);
      pos += rest.size() - reader.BitsLeft() / 8;
    } else if (PassesToNextUnit(type)) {
      if (type == kNalSps) ParseAvcSps(reader, sarWidth, sarHeight);
      // mkvmerge puts the parameter sets before the SEI of the first frame.
      pos = NextStartCode(bytes, pos + kNalHeaderEnd);
    } else {
      return;  // a slice or any other unit ends the walk
    }
  }
}

size_t ConvertNalLengthPrefixes(std::span<uint8_t> out, std::span<const uint8_t> in, unsigned prefixSize) {
  if (prefixSize < 1 || prefixSize > 4) return 0;
  static constexpr uint8_t kStartCodeBytes[] = {0, 0, 0, 1};
  const size_t length = in.size();
  size_t pos = 0;
  size_t written = 0;
  while (pos < length && length - pos >= prefixSize) {
    const uint64_t size = ReadBigEndian(in.subspan(pos, prefixSize));
    pos += prefixSize;
    if (size > length - pos) break;
    if (written + 4 + size > length || written + 4 + size > out.size()) break;
    std::copy(std::begin(kStartCodeBytes), std::end(kStartCodeBytes), out.begin() + written);
    std::copy_n(in.begin() + pos, size, out.begin() + written + 4);
    written += 4 + size;
    pos += size;
  }
  return written;
}

void CheckAvcSar(std::string_view codecId, std::span<const uint8_t> codecPrivate,
                 std::span<const uint8_t> captured, pelm::TrackVideo& video) {
  uint32_t sarWidth = 0;
  uint32_t sarHeight = 0;
  std::string settings;
  if (codecId == kAvcCodecId) {
    if (codecPrivate.size() < kMinAvcConfigSize) return;
    const unsigned prefixSize = (codecPrivate[4] & 3u) + 1;
    std::vector<uint8_t> work(captured.size() + (4 - prefixSize) * kPrefixGrowthUnits);
    const size_t written = ConvertNalLengthPrefixes(work, captured, prefixSize);
    ScanAvcNalUnits(std::span<const uint8_t>(work.data(), written), sarWidth, sarHeight, settings);
  } else {
    ScanAvcNalUnits(captured, sarWidth, sarHeight, settings);
  }
  if (!settings.empty()) video.settings = settings;
  ApplySampleAspect(sarWidth, sarHeight, video);
}
