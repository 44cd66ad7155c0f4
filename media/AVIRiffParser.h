#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "media/MediaInfoFill.h"
#include "platform/FileHandle.h"

// Walks the RIFF chunks of an AVI file on its own: counts the payload bytes of each
// stream in the movi data and keeps the first 256 KiB of each audio stream. It reads
// chunk heads and steps over payloads; each structural problem is printed at once and
// the last one met in the final movi data is kept as the error code. An OpenDML file
// goes on in extension RIFFs ("AVIX"), each starting where the one before ends: all
// of them are walked. Files that are not RIFF give no movi data and no message.
class AVIRiffParser {
 public:
  static constexpr int kStreams = AviWalkerCounts::kStreams;
  static constexpr uint32_t kCaptureBytes = 0x40000;
  static constexpr int kChunksPerStep = 160;
  // Chunk heads are read through a buffer of this size when the next head lies in
  // it; after a payload larger than a small read only a small read is made there, and
  // each read that goes on where the one before ended reads kReadGrowth times more.
  static constexpr size_t kReadBufferBytes = 64 * 1024;
  static constexpr size_t kSmallReadBytes = 4096;
  static constexpr size_t kReadGrowth = 4;
  // A file that is not in the page cache is read as one stream of blocks of this size
  // instead: thousands of scattered small reads from the disk cost far more than one
  // sequential read of the whole file. The stream ends once this many bytes in a row
  // came from the cache (the rest of the file is cached, say).
  static constexpr size_t kStreamReadBytes = 256 * 1024;
  static constexpr int64_t kStreamEndsAfterCachedBytes = int64_t{64} << 20;

  // Adaptive: small reads while the file is cached, a stream once it is not. Stream:
  // a stream from the start (what a file not in the cache gets; tests compare the two).
  enum class Reading { Adaptive, Stream };

  struct Capture {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;  // kCaptureBytes of room once made
  };

  // With `holdOutput`, what the walker would print is kept until ReleaseOutput (or
  // dropped with the walker), so that it can walk before its caller knows whether the
  // file's analysis will be reported at all.
  explicit AVIRiffParser(const std::string& path, bool holdOutput = false, Reading reading = Reading::Adaptive);
  // Prints what was held and prints directly from then on.
  void ReleaseOutput();
  // What is held so far.
  const std::string& HeldOutput() const { return held_; }

  // -1 once nothing is left to walk (or an error ended the walk in this call);
  // otherwise walks up to 160 chunks and returns the percentage walked.
  float GetProgress();
  int64_t Step(int chunks);
  int64_t ReadHeaders();
  int64_t ReadChunk(int64_t remaining);
  Capture& GetStreamBuffer(int stream);

  int64_t MoviTotal() const { return moviTotal_; }
  int64_t MoviRemaining() const { return moviRemaining_; }
  int64_t StreamBytes(int stream) const { return streamBytes_[stream]; }
  // Null for a stream without captured audio.
  const Capture* StreamCapture(int stream) const { return captures_[stream].bytes.empty() ? nullptr : &captures_[stream]; }
  int ErrorCode() const { return errorCode_; }
  int64_t SecondRiffOffset() const { return secondRiffOffset_; }
  // The RIFFs whose headers were read: 1 for a plain AVI, more for OpenDML.
  int RiffCount() const { return riffCount_; }
  // Read calls made on the file so far (how well the buffer serves the walk).
  int64_t FileReads() const { return fileReads_; }
  // Chunk heads read one at a time so far (what the passes over runs of heads save).
  int64_t HeadsRead() const { return headsRead_; }
  // Where the walk first found a read waiting for the disk and began to stream, and the
  // reads made up to and with that read; offset -1 while it has not. The kernel's own
  // read-ahead may serve the first part of a file that is not cached, so the stream
  // may begin a few megabytes in.
  struct StreamStart {
    int64_t offset = -1;
    int64_t reads = 0;
  };
  StreamStart StreamStartedAt() const { return streamStart_; }
  // What the container's fill reads.
  AviWalkerCounts Counts() const;

 private:
  int64_t Fail(int code);
  void Say(const std::string& text);
  bool ReadBytes(void* buffer, size_t count);
  // Reads `bytes` at `start` into the read buffer and takes `count` bytes at the
  // position from it; notes whether the read waited for the disk.
  bool FillAndTake(int64_t start, size_t bytes, void* out, size_t count);
  void NoteRead(bool waited, size_t bytes);
  // True when an extension RIFF starts at `offset` (its whole head lies in the file).
  bool ExtensionRiffAt(int64_t offset);
  // A run of zero chunk heads before movi: where the walk over them one by one would
  // first meet a byte that is not zero (or the end of the range, or a failed read).
  int64_t PassZeroHeads(int64_t head, int64_t limit);
  // After the head at `head` moved the walk by its 8 bytes alone (an empty chunk, a
  // LIST), passes the copies of it that follow in the read buffer, up to `budget` of
  // them: each does exactly what that head did. Returns how many were passed.
  int PassRepeatsOf(int64_t head, int budget);
  // Moves to `target`; false when it lies past `limit` (nothing is moved then).
  bool MoveTo(int64_t target, int64_t limit);
  int64_t ReadMoviStart(int64_t riffEnd);
  // Where a movi chunk's data ends, where the walk goes on after it (past the pad byte
  // when the file has one) and the movi bytes left then.
  struct ChunkEnd {
    int64_t data;
    int64_t next;
    int64_t remaining;
  };
  // Steps over the rest of a chunk whose data lies within the file; `failure` otherwise.
  int64_t SkipChunk(const ChunkEnd& end, int failure);
  int64_t CaptureAudio(int stream, int64_t size, int64_t padded, const ChunkEnd& end);
  void PrintUnknownChunk(const uint8_t* id, int64_t padded);

  int64_t moviTotal_ = 0;
  int64_t moviRemaining_ = 0;
  int64_t fileSize_ = 0;
  int64_t secondRiffOffset_ = 0;
  int64_t streamBytes_[kStreams] = {};
  Capture captures_[kStreams];
  FileHandle file_;
  int64_t position_ = 0;  // where the next read starts; seeks are arithmetic on it
  int64_t riffEnd_ = 0;   // where the AVI or AVIX RIFF whose headers were read last ends
  int riffCount_ = 0;
  int riffsWithMovi_ = 0;  // RIFFs whose headers gave movi data
  // The walk of a RIFF that is not the last ends where that RIFF does.
  static constexpr int64_t kNoWalkEnd = INT64_MAX;
  int64_t walkEnd_ = kNoWalkEnd;
  int errorCode_ = 0;
  // Buffered bytes are the file's [bufferOffset_, bufferOffset_ + bufferFill_).
  std::vector<uint8_t> buffer_;
  int64_t bufferOffset_ = 0;
  size_t bufferFill_ = 0;
  size_t readBytes_ = kSmallReadBytes;  // how much the last read into the buffer asked for
  int64_t fileReads_ = 0;
  int64_t headsRead_ = 0;
  bool streaming_ = false;
  bool alwaysStream_ = false;
  StreamStart streamStart_;
  int64_t cachedInARow_ = 0;  // bytes the stream has read from the cache since it last waited
  bool holding_ = false;
  std::string held_;
};
