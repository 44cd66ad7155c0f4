#include "audio/mp3mode/Mp3Analysis.h"

#include <algorithm>
#include <cinttypes>
#include <memory>

#include "audio/MPAException.h"
#include "audio/MPEGAudioFile.h"
#include "hash/DigestSet.h"
#include "hash/DigestType.h"
#include "hash/FileHash.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr int64_t kHashChunk = 1048576;

const char* LayerName(int32_t layer) {
  static constexpr const char* kNames[] = {"Layer I", "Layer II", "Layer III"};
  return layer >= 0 && layer < 3 ? kNames[layer] : "";
}

// Version bits: 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1.
const char* VersionName(int32_t version) {
  static constexpr const char* kNames[] = {"MPEG 2.5", "", "MPEG 2", "MPEG 1"};
  return version >= 0 && version < 4 ? kNames[version] : "";
}

void PrintVbrHeader(const CVBRHeader& header) {
  if (const auto* xing = dynamic_cast<const CXINGHeader*>(&header)) {
    if (xing->quality == -1)
      ConsoleWrite(" XING: Quality: not set\n");
    else
      ConsolePrintf(" XING: Quality: %" PRId32 "\n", xing->quality);
  } else if (const auto* vbri = dynamic_cast<const CVBRIHeader*>(&header)) {
    ConsolePrintf(" VBRI: Version %" PRId32 "\nDelay %.2f\nQuality %" PRId32 "\n", vbri->version,
                  static_cast<double>(vbri->delay), vbri->quality);
  }
  // The summary's first field names nothing more than the line above it did.
  ConsolePrintf(" %s\nOffset: Byte %" PRIu32 "\nNumber Of Frames: %" PRIu32 "\nFile Size: %" PRIu32 " Byte (%" PRIu32
                " KB)\n",
                "", header.offset, header.frames, header.bytes, header.bytes / 1024);
}

// The file could not be looked at whole, so its hash is not known: said once, the same
// way wherever that came to light.
int64_t ReadError() {
  ConsoleWrite(kReadFailedLine);
  ConsoleFlush();
  return kMp3ReadError;
}

}  // namespace

void TagRanges::Insert(int64_t offset, int64_t size) {
  size_t at = 0;
  while (at < offsets.size() && offsets[at] <= offset) ++at;
  offsets.insert(offsets.begin() + static_cast<std::ptrdiff_t>(at), offset);
  sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(at), size);
}

int32_t AnalyzeMp3File(const std::string& path, TagRanges& ranges) {
  CMPEGAudioFile file(path, 0, 0, nullptr);
  uint32_t index = 0;
  while (const CTag* tag = file.TagList().GetNextTag(index)) {
    ConsolePrintf(" %s V%.2f: %" PRIu32 " + %" PRIu32 "\n", tag->name.c_str(), static_cast<double>(tag->version),
                  tag->offset, tag->size);
    ranges.Insert(tag->offset, tag->size);
  }
  if (const CVBRHeader* vbr = file.VBRHeader()) PrintVbrHeader(*vbr);

  std::unique_ptr<CMPEGAudioFrame> frame = file.MoveToFrame(CMPEGAudioFile::First, nullptr);
  std::unique_ptr<CMPEGAudioFrame> previous = file.MoveToFrame(CMPEGAudioFile::First, nullptr);
  if (!frame || !previous) {
    file.Stream().ThrowIfReadFailed();
    ConsoleWrite(" Couldn't find first frame. This is probably no MPEG audio file!");
    return 0;
  }
  ConsolePrintf(" First frame starts at %" PRIu32 "\n", file.Begin());
  // Everything before the first frame, an ID3v2 tag there included.
  if (file.Begin() > 0) {
    ranges.offsets.insert(ranges.offsets.begin(), 0);
    ranges.sizes.insert(ranges.sizes.begin(), file.Begin());
  }
  if (auto last = file.MoveToFrame(CMPEGAudioFile::Last, nullptr))
    ConsolePrintf(" Last frame ends at %" PRIu32 "\n", last->EndOffset());
  else
    ConsoleWrite(" Last frame not found!\n");

  int32_t average = frame->Header().bitrate;
  bool vbr = false;
  int32_t unpadded = 0, padded = 0, g = 0;
  while (frame) {
    ++g;
    const CMPEGAudioHeader& a = frame->Header();
    const CMPEGAudioHeader& p = previous->Header();
    if (a.hasCRC && !frame->VerifyCRC()) ConsolePrintf(" Wrong CRC checksum in frame %" PRId32 "\r\n", g);
    if (a.bitrate != average) {
      average += (a.bitrate - average) / g;
      vbr = true;
    }
    if (a.sampleRate != p.sampleRate)
      ConsolePrintf(" Sampling rate changed in frame %" PRId32 " from %" PRId32 " Hz to %" PRId32 " Hz\r\n", g,
                    p.sampleRate, a.sampleRate);
    if (a.layer != p.layer)
      ConsolePrintf("%s changed in frame %" PRId32 " from %s to %s\r\n", " Layer", g, LayerName(p.layer),
                    LayerName(a.layer));
    if (a.version != p.version)
      ConsolePrintf("%s changed in frame %" PRId32 " from %s to %s\r\n", " Version", g, VersionName(p.version),
                    VersionName(a.version));
    if (g > 1 && frame->Offset() != previous->EndOffset()) {
      ConsolePrintf(" Frame %" PRId32 " header expected at byte %" PRIu32 ", but found at byte %" PRIu32
                    ".\r\n Frame %" PRId32 " (bytes %" PRIu32 "-%" PRIu32 ") was %" PRIu32
                    " bytes long (expected %" PRIu32 " bytes).\r\n",
                    g, previous->EndOffset(), frame->Offset(), g - 1, previous->Offset(), frame->Offset(),
                    frame->Offset() - previous->Offset(), previous->FrameSize());
    }
    if (a.padding != 0)
      ++padded;
    else
      ++unpadded;
    previous = std::move(frame);
    frame = file.MoveToFrame(CMPEGAudioFile::Next, previous.get());
  }
  // A walk (or the search of the last frame) that ran into a failed read ended early:
  // its count and length would be wrong.
  file.Stream().ThrowIfReadFailed();

  const CMPEGAudioFrame& last = *previous;
  const uint32_t end = file.End();
  if (last.EndOffset() > end || last.EndOffset() < last.Offset()) {
    ConsolePrintf(" Last frame truncated.\r\nFrame %" PRId32 " (bytes %" PRIu32 "-%" PRIu32 ") was %" PRIu32
                  " bytes long (expected %" PRIu32 " bytes)\r\n\r\n",
                  g, last.Offset(), end, end - last.Offset(), last.FrameSize());
  }
  ConsolePrintf(" Total number of frames: %" PRId32 ", unpadded: %" PRId32 ", padded: %" PRId32 "\r\n", g, unpadded,
                padded);
  const uint32_t rate = static_cast<uint32_t>(last.Header().sampleRate);
  const uint32_t seconds =
      rate == 0 ? 0
                : static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(g)} *
                                        static_cast<uint32_t>(last.Header().samplesPerFrame) / rate);
  if (vbr)
    ConsolePrintf(" File is VBR. Average bitrate is %" PRId32 " kbps.", average / 1000);
  else
    ConsolePrintf(" File is CBR. Bitrate of each frame is %" PRId32 " kbps.", average / 1000);
  ConsolePrintf(" Length: %.2" PRIu32 ":%.2" PRIu32 "\n", seconds / 60, seconds % 60);
  ConsoleFlush();
  // Hundredths of a second in 32 bits: a song of over 248 days saturates.
  return seconds > static_cast<uint32_t>(INT32_MAX / 100) ? INT32_MAX / 100 * 100 : static_cast<int32_t>(seconds * 100);
}

int64_t HashMp3Audio(const std::string& path, std::FILE* file, int64_t fileSize, char* sha1, int32_t& duration) {
  TagRanges ranges;
  int32_t analysed = 0;
  try {
    analysed = AnalyzeMp3File(path, ranges);
  } catch (const CMPAException& error) {
    ConsoleWrite("Failed to parse file! (tag)\n");
    // The file loop opened this file: an open of it that failed here (out of
    // descriptors, say) is no verdict on the song, and neither is a failed read.
    if (error.IsAccessError()) return ReadError();
    ConsoleFlush();
    return 0;
  }
  duration = analysed;

  const DigestSetHandle set(CreateDigestSet(SHA, 0));
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kHashChunk]);
  // Nothing of the audio was hashed: the song is left to a later run, as after a failed read.
  if (!set || std::fseek(file, 0, SEEK_SET) != 0) return ReadError();
  int64_t pos = 0, skipped = 0;
  while (pos < fileSize) {
    // Only a range that starts inside the next read is taken; earlier ones are past.
    size_t range = ranges.offsets.size();
    for (size_t i = 0; i < ranges.offsets.size(); ++i) {
      if (ranges.offsets[i] >= pos && ranges.offsets[i] < pos + kHashChunk) {
        range = i;
        break;
      }
    }
    const bool hasRange = range < ranges.offsets.size();
    const int64_t chunk = hasRange ? ranges.offsets[range] - pos : pos + kHashChunk < fileSize ? kHashChunk : fileSize - pos;
    if (chunk != 0) {
      if (std::fseek(file, pos, SEEK_SET) != 0 ||
          ReadOpenFile(file, buffer.get(), static_cast<size_t>(chunk)) != static_cast<size_t>(chunk)) {
        // The file shrank or could not be read: no hash of part of it is passed off as the audio's.
        return ReadError();
      }
      ConsolePrintf("  READ: %" PRId64 "-%" PRId64 "\n", pos, pos + chunk);
      UpdateDigestSet(set.get(), buffer.get(), static_cast<int32_t>(chunk));
      pos += chunk;
    }
    if (hasRange) {
      const int64_t size = ranges.sizes[range];
      ConsolePrintf("  SEEK: %" PRId64 "-%" PRId64 "\n", pos, pos + size);
      skipped += size;
      pos += size;
      ranges.offsets.erase(ranges.offsets.begin() + static_cast<std::ptrdiff_t>(range));
      ranges.sizes.erase(ranges.sizes.begin() + static_cast<std::ptrdiff_t>(range));
    }
  }
  char text[64] = {};
  GetDigestResult(set.get(), SHA, text, sizeof text);
  const std::string lower = AsciiLower(text);
  lower.copy(sha1, 40);
  sha1[std::min<size_t>(lower.size(), 40)] = 0;
  ConsolePrintf(" SHA1  : %s\n size  : %" PRId64 "\n length: %" PRId64 "\n skipd : %" PRId64 "\n", sha1, fileSize,
                pos - skipped, skipped);
  ConsoleFlush();
  return pos - skipped;
}
