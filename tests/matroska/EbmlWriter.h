#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// A small EBML writer for hand-made Matroska files: well-formed ones with exactly the
// values a test needs, and broken ones that no muxer would write.
namespace ebml_writer {

// Element IDs, as their bytes read.
enum : uint32_t {
  kEbmlHead = 0x1A45DFA3, kDocType = 0x4282, kVoid = 0xEC,
  kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekID = 0x53AB, kSeekPosition = 0x53AC,
  kInfo = 0x1549A966, kTimecodeScale = 0x2AD7B1, kDuration = 0x4489, kDateUTC = 0x4461,
  kMuxingApp = 0x4D80, kWritingApp = 0x5741, kTitle = 0x7BA9,
  kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUID = 0x73C5, kTrackType = 0x83,
  kTrackTimecodeScale = 0x23314F, kCodecID = 0x86, kCodecPrivate = 0x63A2, kFlagDefault = 0x88,
  kDefaultDuration = 0x23E383, kTrackName = 0x536E, kLanguage = 0x22B59C,
  kVideo = 0xE0, kPixelWidth = 0xB0, kPixelHeight = 0xBA, kDisplayWidth = 0x54B0, kDisplayHeight = 0x54BA,
  kFrameRate = 0x2383E3, kAudio = 0xE1, kSamplingFrequency = 0xB5, kChannels = 0x9F,
  kCluster = 0x1F43B675, kClusterTimecode = 0xE7, kSimpleBlock = 0xA3, kBlockGroup = 0xA0, kBlock = 0xA1,
  kBlockDuration = 0x9B, kReferenceBlock = 0xFB, kCues = 0x1C53BB6B, kTags = 0x1254C367,
  kAttachments = 0x1941A469, kAttachedFile = 0x61A7, kFileName = 0x466E, kFileMimeType = 0x4660,
  kFileData = 0x465C, kFileUID = 0x46AE,
  kChapters = 0x1043A770, kEditionEntry = 0x45B9, kChapterAtom = 0xB6, kChapterUID = 0x73C4,
  kChapterTimeStart = 0x91, kChapterTimeEnd = 0x92, kChapterTrack = 0x8F, kChapterTrackNumber = 0x89,
  kChapterDisplay = 0x80, kChapString = 0x85, kChapLanguage = 0x437C, kChapCountry = 0x437E,
};

// The ID's bytes (1 to 4, leading zero bytes dropped).
std::string Id(uint32_t id);
// A size VINT of `length` bytes (0: the shortest that holds it).
std::string Size(uint64_t size, int length = 0);
// The size that means "unknown" (8 bytes).
std::string UnknownSize();

std::string Element(uint32_t id, std::string_view data);
std::string Master(uint32_t id, std::initializer_list<std::string> children);
// A master whose size says unknown.
std::string UnknownMaster(uint32_t id, std::initializer_list<std::string> children);
std::string Uint(uint32_t id, uint64_t value);
std::string Sint(uint32_t id, int64_t value);
std::string Float(uint32_t id, double value);  // 8 bytes
std::string Float4(uint32_t id, float value);
std::string Text(uint32_t id, std::string_view value);
std::string Binary(uint32_t id, std::string_view bytes);
std::string Join(std::initializer_list<std::string> parts);

// The EBML header of a Matroska file.
std::string Head();
// A block body: track number VINT (1 or 2 bytes), relative timecode, flags, payload.
std::string BlockBody(uint16_t track, int16_t relative, uint8_t flags, std::string_view payload);
std::string SimpleBlock(uint16_t track, int16_t relative, std::string_view payload);
// A track entry with number, UID, type and codec.
std::string Track(uint16_t number, uint64_t uid, uint8_t type, std::string_view codec,
                  std::initializer_list<std::string> more = {});

}  // namespace ebml_writer
