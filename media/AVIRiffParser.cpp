#include "media/AVIRiffParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/ByteOrder.h"
#include "platform/Console.h"
#include "platform/Text.h"

namespace {

// In the order of the codes, -1 first.
constexpr const char* kFailureTexts[] = {
    "\nfailure: read start",        "\nfailure: not avi(x)",      "\nfailure: read list",
    "\nfailure: read type",         "\nfailure: read aseek movi", "\nfailure: read stream",
    "\nfailure: stream not found",  "\nfailure: read audio",      "\nfailure: skip audio",
    "\nfailure: skip stream",       "\nfailure: skip stream",     "\nfailure: chunk size out of range",
};

enum Failure {
  kReadStart = -1,
  kNotAvi = -2,
  kReadList = -3,
  kReadType = -4,
  kSeekToMovi = -5,
  kReadStream = -6,
  kStreamNotFound = -7,
  kReadAudio = -8,
  kSkipAudio = -9,
  kSkipFullAudio = -10,
  kSkipStream = -11,
  kChunkTooLarge = -12,
};

bool Is(const uint8_t* id, std::string_view fourcc) { return std::memcmp(id, fourcc.data(), 4) == 0; }

int64_t Size32(const uint8_t* bytes) {
  return int64_t{LoadLittle32(bytes)};
}

int DigitValue(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

struct ChunkStream {
  int number = -1;  // -1: no stream (JUNK) or unknown
  bool audio = false;
  bool known = false;
};

// "00dc"/"01wb" and the reversed "dc00"/"wb01"; stream numbers 0 to 9 only. JUNK and
// the "ix.." index chunks belong to no stream.
ChunkStream ClassifyChunk(const uint8_t* id) {
  if (id[0] == '0') return {DigitValue(id[1]), id[2] == 'w' && id[3] == 'b', true};
  if ((id[0] == 'd' || id[0] == 's' || id[0] == 'w') && (id[1] == 'b' || id[1] == 'c') && id[2] == '0')
    return {DigitValue(id[3]), id[0] == 'w', true};
  if (Is(id, "JUNK") || (id[0] == 'i' && id[1] == 'x')) return {-1, false, true};
  return {};
}

}  // namespace

AVIRiffParser::AVIRiffParser(const std::string& path, bool holdOutput, Reading reading)
    : streaming_(reading == Reading::Stream), alwaysStream_(reading == Reading::Stream), holding_(holdOutput) {
  // A file that cannot be opened (gone or locked since the library read it) simply
  // has no movi data.
  if (!file_.OpenForReading(path)) return;
  fileSize_ = std::max<int64_t>(file_.Size(), 0);
  moviTotal_ = moviRemaining_ = ReadHeaders();
  // Each extension RIFF starts where the one before ends (a 64-bit offset: an OpenDML
  // file has one per GiB). Every RIFF but the last is walked here; the steps walk the
  // last. The end grows with each RIFF, so the chain ends within the file.
  while (riffCount_ > 0 && ExtensionRiffAt(riffEnd_)) {
    if (secondRiffOffset_ == 0) secondRiffOffset_ = riffEnd_;
    // A movi that claims more than its RIFF holds would walk on into the RIFFs after
    // it, and every RIFF would walk all those after it again: each walk ends with its
    // own RIFF, so that a chunk is walked once however the links overlap.
    walkEnd_ = riffEnd_;
    while (moviRemaining_ > 0 && moviTotal_ > 0 && position_ < walkEnd_) Step(kChunksPerStep);
    walkEnd_ = kNoWalkEnd;
    position_ = riffEnd_;
    moviTotal_ = moviRemaining_ = ReadHeaders();
  }
  // Header problems and the earlier RIFFs' walks were printed; only the last movi counts.
  errorCode_ = 0;
}

void AVIRiffParser::ReleaseOutput() {
  holding_ = false;
  if (!held_.empty()) ConsoleWrite(held_);
  held_.clear();
}

void AVIRiffParser::Say(const std::string& text) {
  if (holding_)
    held_ += text;
  else
    ConsoleWrite(text);
}

int64_t AVIRiffParser::Fail(int code) {
  errorCode_ = code;
  moviTotal_ = 0;
  Say(std::string(kFailureTexts[-code - 1]) + "\n");
  return 0;
}

bool AVIRiffParser::ReadBytes(void* out, size_t count) {
  if (!file_.IsOpen()) return false;
  const auto want = static_cast<int64_t>(count);
  const int64_t bufferEnd = bufferOffset_ + static_cast<int64_t>(bufferFill_);
  if (position_ >= bufferOffset_ && position_ + want <= bufferEnd) {
    std::memcpy(out, buffer_.data() + (position_ - bufferOffset_), count);
    position_ += want;
    return true;
  }
  ++fileReads_;
  if (streaming_ && count <= kStreamReadBytes) {
    // The next block starts where the last one ended whenever it still reaches these
    // bytes, so that the disk sees one sequential read; a payload larger than that is
    // passed without reading it.
    const bool follows = bufferFill_ > 0 && position_ >= bufferEnd &&
                         position_ + want - bufferEnd <= static_cast<int64_t>(kStreamReadBytes);
    return FillAndTake(follows ? bufferEnd : position_, kStreamReadBytes, out, count);
  }
  if (count >= kSmallReadBytes) {  // audio to capture: straight into its place
    bool waited = false;
    if (file_.ReadAtNoting(position_, out, count, waited) != want) return false;
    NoteRead(waited, count);
    position_ += want;
    return true;
  }
  // Small chunks lie close together: one read covers many heads. Past a large payload
  // (a video frame) the next large one is likely near, so only a small read is made:
  // copying a whole buffer for a head or two would cost more than it saves. A read
  // that goes on where the last one ended reads more each time, up to the whole
  // buffer, so that a few small chunks between two frames (audio) cost a small read
  // and not a buffer, while a long run of them is soon read a buffer at a time: the
  // bytes copied stay within a few times the bytes the walk passes through.
  const bool continues =
      position_ >= bufferOffset_ && position_ - bufferEnd <= static_cast<int64_t>(kSmallReadBytes);
  readBytes_ = continues ? std::min(readBytes_ * kReadGrowth, kReadBufferBytes) : kSmallReadBytes;
  return FillAndTake(position_, readBytes_, out, count);
}

bool AVIRiffParser::FillAndTake(int64_t start, size_t bytes, void* out, size_t count) {
  if (buffer_.size() < bytes) buffer_.resize(bytes);
  bool waited = false;
  const int64_t got = file_.ReadAtNoting(start, buffer_.data(), bytes, waited);
  NoteRead(waited, bytes);
  bufferOffset_ = start;
  bufferFill_ = got > 0 ? static_cast<size_t>(got) : 0;
  const int64_t offset = position_ - start;
  if (offset + static_cast<int64_t>(count) > static_cast<int64_t>(bufferFill_)) return false;
  std::memcpy(out, buffer_.data() + offset, count);
  position_ += static_cast<int64_t>(count);
  return true;
}

void AVIRiffParser::NoteRead(bool waited, size_t bytes) {
  if (alwaysStream_) return;
  if (waited) {
    if (streamStart_.offset < 0) streamStart_ = {position_, fileReads_};
    streaming_ = true;
    cachedInARow_ = 0;
  } else if (streaming_ && (cachedInARow_ += static_cast<int64_t>(bytes)) >= kStreamEndsAfterCachedBytes) {
    streaming_ = false;
  }
}

bool AVIRiffParser::MoveTo(int64_t target, int64_t limit) {
  if (target > limit) return false;
  position_ = target;
  return true;
}

bool AVIRiffParser::ExtensionRiffAt(int64_t offset) {
  if (offset < 0 || offset > fileSize_ - 12) return false;
  const int64_t saved = position_;
  position_ = offset;
  uint8_t header[12];
  const bool read = ReadBytes(header, sizeof header);
  position_ = saved;
  return read && Is(header, "RIFF") && Is(header + 8, "AVIX");
}

int64_t AVIRiffParser::ReadHeaders() {
  uint8_t header[12];
  if (!ReadBytes(header, sizeof header)) return Fail(kReadStart);
  for (;;) {
    if (!Is(header, "RIFF")) return 0;
    // Sizes are unsigned 32-bit; the end of this RIFF is an absolute 64-bit offset.
    const int64_t riffEnd = position_ - 12 + 8 + Size32(header + 4);
    const uint8_t* form = header + 8;
    if (Is(form, "menu")) {
      position_ = riffEnd;
      if (!ReadBytes(header, sizeof header)) return Fail(kReadStart);
      continue;
    }
    if (Is(form, "AVI ") || Is(form, "AVIX")) {
      riffEnd_ = riffEnd;
      ++riffCount_;
      return ReadMoviStart(riffEnd);
    }
    if (Is(form, "CDXA")) return 0;
    return Fail(kNotAvi);
  }
}

int64_t AVIRiffParser::ReadMoviStart(int64_t riffEnd) {
  const int64_t limit = std::min(riffEnd, fileSize_);
  for (;;) {
    uint8_t head[12];  // chunk head and the type word after it
    ++headsRead_;
    if (!ReadBytes(head, 8)) return Fail(kReadList);
    if (!ReadBytes(head + 8, 4)) return Fail(kReadType);
    const int64_t size = Size32(head + 4);
    if (Is(head + 8, "movi")) {
      const int64_t total = std::max<int64_t>(size - 4, 0);
      if (total > 0) ++riffsWithMovi_;
      return total;
    }
    const int64_t start = position_ - 12;
    // A preallocated or damaged file may hold gigabytes of zeros here, which would be
    // walked 8 bytes a head, also where a stray byte breaks them now and then. Every
    // run of them is passed at once instead, to where that walk would first meet
    // other bytes, so the outcome stays the same.
    if (std::all_of(head, head + 12, [](uint8_t b) { return b == 0; })) {
      const int64_t next = PassZeroHeads(start, limit);
      if (next > start) {
        position_ = next;
        continue;
      }
    }
    // No pad byte here; a chunk that would end past the RIFF or the file is damage,
    // never a reason to walk backwards or on forever.
    if (!MoveTo(start + 8 + size, limit)) return Fail(kSeekToMovi);
  }
}

int64_t AVIRiffParser::PassZeroHeads(int64_t head, int64_t limit) {
  // The head's 12 bytes were zeros. What the read buffer holds after them is scanned
  // first, without a read: a run that ends soon costs nothing more. The file passes
  // the rest of a longer one.
  int64_t other = -1;
  const int64_t scanned = head + 12;
  const int64_t bufferEnd = bufferOffset_ + static_cast<int64_t>(bufferFill_);
  if (scanned >= bufferOffset_ && scanned <= bufferEnd) {
    const int64_t stop = std::min(bufferEnd, limit);
    const int64_t zeros =
        scanned < stop ? static_cast<int64_t>(FileHandle::LeadingZeros(buffer_.data() + (scanned - bufferOffset_),
                                                                        static_cast<size_t>(stop - scanned)))
                       : 0;
    if (scanned + zeros < stop || stop == limit) other = scanned + zeros;
    else other = file_.SkipZeros(stop, limit);
  } else {
    other = file_.SkipZeros(head, limit);
  }
  // Heads 8 bytes apart, each read with the 4 bytes after it: head k is all zeros when
  // its 12 bytes end at or before the first byte that is not zero (or the end of the
  // range). Where the file failed to read, the head that reaches that place is read
  // next and meets the failure.
  other = std::min(other, limit);
  if (other < head + 12) return head;
  return head + 8 * ((other - head - 12) / 8 + 1);
}

int64_t AVIRiffParser::ReadChunk(int64_t remaining) {
  uint8_t header[8];
  ++headsRead_;
  if (!ReadBytes(header, sizeof header)) return Fail(kReadStream);
  const uint8_t* id = header;
  const int64_t size = Size32(header + 4);
  if (Is(id, "LIST")) return remaining - 8;  // its type is read as the next identifier
  if (Is(id, "rec ")) {
    position_ -= 4;
    return remaining - 4;
  }
  if (size > moviRemaining_) return Fail(kChunkTooLarge);
  const int64_t padded = size + (size & 1);
  // The pad byte of the file's last chunk may be missing; its data may not.
  const ChunkEnd end{position_ + size, std::min(position_ + padded, fileSize_), remaining - padded - 8};
  const ChunkStream stream = ClassifyChunk(id);
  if (!stream.known) {
    PrintUnknownChunk(id, padded);
    return Fail(kStreamNotFound);
  }
  if (stream.number >= 0) streamBytes_[stream.number] += size;
  if (stream.audio) return CaptureAudio(stream.number, size, padded, end);
  return SkipChunk(end, kSkipStream);
}

int64_t AVIRiffParser::SkipChunk(const ChunkEnd& end, int failure) {
  if (!MoveTo(end.data, fileSize_)) return Fail(failure);
  position_ = end.next;
  return end.remaining;
}

int64_t AVIRiffParser::CaptureAudio(int stream, int64_t size, int64_t padded, const ChunkEnd& end) {
  Capture& capture = GetStreamBuffer(stream);
  if (capture.count >= kCaptureBytes) return SkipChunk(end, kSkipFullAudio);
  const auto take = static_cast<size_t>(std::min<int64_t>(kCaptureBytes - capture.count, size));
  if (!ReadBytes(capture.bytes.data() + capture.count, take)) return Fail(kReadAudio);
  capture.count += static_cast<uint32_t>(take);
  if (static_cast<int64_t>(take) == padded) return end.remaining;
  return SkipChunk(end, kSkipAudio);
}

void AVIRiffParser::PrintUnknownChunk(const uint8_t* id, int64_t padded) {
  // The identifier's four bytes exactly, with control bytes made harmless.
  const std::string shown = ShowControlsSafely(std::string_view(reinterpret_cast<const char*>(id), 4));
  char line[96];
  std::snprintf(line, sizeof line, " @ %08X : ", static_cast<unsigned>(position_ & 0xFFFFFFFF));
  std::string text = line + shown;
  std::snprintf(line, sizeof line, " (%lld) [%02X %02X %02X %02X]", static_cast<long long>(padded), id[0], id[1],
                id[2], id[3]);
  text += line;
  Say(text);
}

AVIRiffParser::Capture& AVIRiffParser::GetStreamBuffer(int stream) {
  Capture& capture = captures_[stream];
  if (capture.bytes.empty()) capture.bytes.resize(kCaptureBytes);
  return capture;
}

int64_t AVIRiffParser::Step(int chunks) {
  for (int i = 0; i < chunks && moviRemaining_ > 0 && position_ < walkEnd_; ++i) {
    const int64_t head = position_;
    moviRemaining_ = ReadChunk(moviRemaining_);
    // Millions of empty chunks (a damaged or padded movi) would each cost a call of
    // their own; a run of one head is passed in the buffer, every copy still counted
    // as one chunk of this step.
    if (moviRemaining_ > 0 && position_ == head + 8) i += PassRepeatsOf(head, chunks - i - 1);
  }
  return moviRemaining_;
}

int AVIRiffParser::PassRepeatsOf(int64_t head, int budget) {
  const int64_t bufferEnd = bufferOffset_ + static_cast<int64_t>(bufferFill_);
  if (head < bufferOffset_ || head + 8 > bufferEnd) return 0;
  uint64_t pattern;
  std::memcpy(&pattern, buffer_.data() + (head - bufferOffset_), sizeof pattern);
  int passed = 0;
  while (passed < budget && moviRemaining_ > 0 && position_ + 8 <= bufferEnd && position_ < walkEnd_) {
    uint64_t next;
    std::memcpy(&next, buffer_.data() + (position_ - bufferOffset_), sizeof next);
    if (next != pattern) break;
    position_ += 8;
    moviRemaining_ -= 8;
    ++passed;
  }
  return passed;
}

float AVIRiffParser::GetProgress() {
  if (moviTotal_ <= 0 || moviRemaining_ <= 0) return -1;
  Step(kChunksPerStep);
  if (moviTotal_ == 0) return -1;
  return static_cast<float>(static_cast<double>(moviTotal_ - moviRemaining_) * 100.0 / static_cast<double>(moviTotal_));
}

AviWalkerCounts AVIRiffParser::Counts() const {
  AviWalkerCounts counts;
  counts.moviTotal = moviTotal_;
  counts.moviRemaining = moviRemaining_;
  // An OpenDML file whose last RIFF holds no movi data (a recording stopped just after
  // it began one) still has the counts of the RIFFs before it; an error in the walk
  // of the last one leaves no movi data as ever.
  counts.anyRiffHadMovi = riffsWithMovi_ > 0 && errorCode_ == 0;
  for (int i = 0; i < kStreams; ++i) {
    counts.streamBytes[i] = streamBytes_[i];
    if (const Capture* capture = StreamCapture(i)) {
      counts.capture[i] = capture->bytes.data();
      counts.captureBytes[i] = capture->count;
    }
  }
  return counts;
}
