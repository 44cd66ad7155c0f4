/*
 * Finds the ID3v1, ID3v2, Lyrics3 and APE tags at the two ends of an MPEG audio stream and records
 * where each one lies and how long it is. Each locator reads a fixed-size header or footer at one
 * end of the range [begin, end), checks its marker, works out the tag's size and rejects any size
 * that would reach outside the range. CTagList runs the locators in a fixed order and shrinks the
 * range after each hit, so that each later search looks just inside the tags already found.
 */
#include "audio/Tags.h"

#include <cstring>
#include <string_view>

#include "audio/MPAException.h"
#include "audio/MPEGAudioStream.h"
#include "platform/ByteOrder.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kId3v1Size = 128;
constexpr uint32_t kId3v2HeadSize = 10;
// The APE header and footer are both this size, so a search at the start reads the same 32 bytes
// as one at the end.
constexpr uint32_t kApeFooterSize = 32;
constexpr uint32_t kLyricsMarkerSize = 9;  // "LYRICS200" / "LYRICSEND"
constexpr uint32_t kLyricsSizeField = 6;
// How far before its end marker a version 1 Lyrics3 tag may begin.
constexpr uint32_t kLyrics1Reach = 5109;

bool Matches(const uint8_t* bytes, std::string_view marker) {
  return std::memcmp(bytes, marker.data(), marker.size()) == 0;
}

// Seven bits of each of four bytes, most significant first.
uint32_t Syncsafe(const uint8_t* b) {
  // Example: the bytes 00 00 02 01 give 2 << 7 | 1 = 257.
  return (uint32_t{b[0]} & 0x7F) << 21 | (uint32_t{b[1]} & 0x7F) << 14 | (uint32_t{b[2]} & 0x7F) << 7 |
         (uint32_t{b[3]} & 0x7F);
}


// A tag ending at `end` that starts at end - size, only when that lies inside the range.
bool FitsBefore(uint64_t size, uint32_t begin, uint32_t end) { return size > 0 && size <= uint64_t{end} - begin; }

}  // namespace

CTag::CTag(CMPEGAudioStream* source, uint32_t at, std::string tagName, float tagVersion, uint32_t length)
    : stream(source), offset(at), size(length), version(tagVersion), name(std::move(tagName)) {}

float TagVersion(int major, int minor, int revision) {
  const float first = static_cast<float>(major + minor * 0.1);
  return static_cast<float>(first + revision * 0.01);
}

std::unique_ptr<CTag> CID3V1Tag::Locate(CMPEGAudioStream& stream, uint32_t begin, uint32_t end) {
  if (end < begin || end - begin < kId3v1Size) return nullptr;
  uint32_t at = end - kId3v1Size;
  const uint8_t* tag = stream.GetBytes(kId3v1Size, at, false);
  if (!Matches(tag, "TAG")) return nullptr;
  // A 0 before a non-zero last comment byte is the track number of version 1.1.
  const float version = tag[125] == 0 && tag[126] != 0 ? TagVersion(1, 1, 0) : TagVersion(1, 0, 0);
  return std::make_unique<CID3V1Tag>(&stream, end - kId3v1Size, version);
}

std::unique_ptr<CTag> CID3V2Tag::Locate(CMPEGAudioStream& stream, bool atEnd, uint32_t begin, uint32_t end) {
  if (end < begin || end - begin < kId3v2HeadSize) return nullptr;
  uint32_t at = atEnd ? end - kId3v2HeadSize : begin;
  const uint8_t* head = stream.GetBytes(kId3v2HeadSize, at, false);
  // A tag found from the end is recognised by its footer, which has the same ten-byte layout as
  // the header but starts with "3DI".
  if (!Matches(head, atEnd ? "3DI" : "ID3")) return nullptr;
  // Bit 4 of the flags byte marks a footer after the tag, which adds another ten bytes to the
  // size.
  const bool footer = (head[5] & 0x10) != 0;
  const float version = TagVersion(2, head[3], head[4]);
  // Example: a syncsafe size of 257 with a footer gives 257 + 10 + 10 = 277 bytes.
  const uint64_t size = uint64_t{Syncsafe(head + 6)} + kId3v2HeadSize + (footer ? kId3v2HeadSize : 0);
  if (!FitsBefore(size, begin, end)) return nullptr;
  const uint32_t offset = atEnd ? end - static_cast<uint32_t>(size) : begin;
  return std::make_unique<CID3V2Tag>(&stream, offset, version, static_cast<uint32_t>(size), footer);
}

std::unique_ptr<CTag> CLyrics3Tag::Locate(CMPEGAudioStream& stream, uint32_t begin, uint32_t end) {
  if (end < begin || end - begin < kLyricsMarkerSize) return nullptr;
  uint32_t at = end - kLyricsMarkerSize;
  const uint8_t* marker = stream.GetBytes(kLyricsMarkerSize, at, false, true);
  if (Matches(marker, "LYRICS200")) {
    if (end - begin < kLyricsMarkerSize + kLyricsSizeField) return nullptr;
    uint32_t sizeAt = end - kLyricsMarkerSize - kLyricsSizeField;
    const uint8_t* digits = stream.GetBytes(kLyricsSizeField, sizeAt, false);
    // The six decimal digits before "LYRICS200" count the tag without those 15 bytes. For example,
    // "000100" gives 100 + 9 + 6 = 115.
    const int32_t n = ParseDecimalInt32(std::string_view(reinterpret_cast<const char*>(digits), kLyricsSizeField));
    const uint64_t size = static_cast<uint64_t>(n < 0 ? 0 : n) + kLyricsMarkerSize + kLyricsSizeField;
    if (n < 0 || !FitsBefore(size, begin, end)) return nullptr;
    return std::make_unique<CLyrics3Tag>(&stream, end - static_cast<uint32_t>(size), TagVersion(2, 0, 0),
                                         static_cast<uint32_t>(size));
  }
  if (!Matches(marker, "LYRICSEND")) return nullptr;
  // Version 1 has no size: its start is the "LYRICSBEGIN" before the end marker.
  const uint32_t markerAt = end - kLyricsMarkerSize;
  constexpr std::string_view kBegin = "LYRICSBEGIN";
  // The window starts kLyrics1Reach bytes before end but never before begin. The scan runs
  // forward, so the earliest "LYRICSBEGIN" in the window wins.
  uint32_t from = markerAt > kLyrics1Reach ? end - kLyrics1Reach : 0;
  if (from < begin) from = begin;
  for (uint32_t position = from; position + kBegin.size() <= markerAt; ++position) {
    uint32_t probe = position;
    if (Matches(stream.GetBytes(static_cast<uint32_t>(kBegin.size()), probe, false), kBegin)) {
      return std::make_unique<CLyrics3Tag>(&stream, position, TagVersion(1, 0, 0), end - position);
    }
  }
  // An end marker with no begin marker in reach throws, and CTagList reports that and goes on.
  throw CMPAException(CMPAException::CorruptLyricsTag);
}

std::unique_ptr<CTag> CAPETag::Locate(CMPEGAudioStream& stream, bool atEnd, uint32_t begin, uint32_t end) {
  if (end < begin || end - begin < kApeFooterSize) return nullptr;
  uint32_t at = atEnd ? end - kApeFooterSize : begin;
  const uint8_t* block = stream.GetBytes(kApeFooterSize, at, false);
  if (!Matches(block, "APETAGEX")) return nullptr;
  const uint32_t stored = LoadLittle32(block + 8);
  const float version = static_cast<float>(stored) / 1000.0f;
  // Only versions above 1000 can carry a header, which is flagged by bit 31 of the flags word at
  // byte 20. A stored size of 500 with a header gives 532.
  const bool header = stored > 1000 && (LoadLittle32(block + 20) & 0x80000000u) != 0;
  const uint64_t size = uint64_t{LoadLittle32(block + 12)} + (header ? kApeFooterSize : 0);
  // The stored size counts the footer, so anything smaller is no tag.
  if (size < kApeFooterSize || !FitsBefore(size, begin, end)) return nullptr;
  const uint32_t offset = atEnd ? end - static_cast<uint32_t>(size) : begin;
  return std::make_unique<CAPETag>(&stream, offset, version, static_cast<uint32_t>(size), header);
}

CTagList::CTagList(CMPEGAudioStream& stream, uint32_t& begin, uint32_t& end) {
  enum Search { Id3v1, Id3v2End, Lyrics, ApeEnd, LyricsAgain, Id3v2Start, ApeStart };
  bool lyricsFound = false;
  // ID3v1 is searched first because it is the file's last 128 bytes. A Lyrics3 tag may lie on
  // either side of an APE tag, so it is searched for again after the APE search unless it was
  // already found.
  for (Search search : {Id3v1, Id3v2End, Lyrics, ApeEnd, LyricsAgain, Id3v2Start, ApeStart}) {
    if (search == LyricsAgain && lyricsFound) continue;
    std::unique_ptr<CTag> tag;
    try {
      switch (search) {
        case Id3v1: tag = CID3V1Tag::Locate(stream, begin, end); break;
        case Id3v2End: tag = CID3V2Tag::Locate(stream, true, begin, end); break;
        case Lyrics:
        case LyricsAgain: tag = CLyrics3Tag::Locate(stream, begin, end); break;
        case ApeEnd: tag = CAPETag::Locate(stream, true, begin, end); break;
        case Id3v2Start: tag = CID3V2Tag::Locate(stream, false, begin, end); break;
        case ApeStart: tag = CAPETag::Locate(stream, false, begin, end); break;
      }
    } catch (CMPAException& error) {
      error.SetFileName(stream.GetFileName());
      error.ShowMessage();
      continue;
    }
    if (!tag) continue;
    if (search == Lyrics) lyricsFound = true;
    // A tag at the start moves begin past its last byte, and a tag at the end pulls end back to
    // its first byte.
    if (search == Id3v2Start || search == ApeStart)
      begin = tag->offset + tag->size;
    else
      end = tag->offset;
    tags_.push_back(std::move(tag));
  }
}

const CTag* CTagList::GetNextTag(uint32_t& index) const {
  // The index moves on before the bounds check, so a loop over the list ends on the first null
  // result.
  const uint32_t at = index++;
  return at < tags_.size() ? tags_[at].get() : nullptr;
}
