#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "audio/MPEGAudioFrame.h"
#include "audio/MPEGAudioStream.h"
#include "audio/Tags.h"
#include "audio/VBRHeader.h"

class FileHandle;

// An MPEG audio file: the audio range [begin, end) between its tags, its first frame
// with its VBR header, and moves from frame to frame. The constructor throws
// CMPAException when the file cannot be read (ErrReadFile, also where a search went on
// past a failed read) or has no frame; the moves never throw: one that ran into a
// failed read finds no frame, and the stream's ReadFailed() tells so.
class CMPEGAudioFile {
 public:
  enum MoveMode { First = 0, Last = 1, Next = 2, Previous = 3, FromOffset = 4 };

  // An `end` of 0 means the file size. The first frame search moves `begin` to it.
  CMPEGAudioFile(const std::string& fileName, uint32_t begin = 0, uint32_t end = 0,
                 FileHandle* handle = nullptr);

  // Looks for a frame from `offset` (which then holds the frame's offset). With
  // `checkNext` a candidate needs a matching frame where it ends (within three bytes);
  // with `tolerance` only the positions x, x+1, x-1 ... x-3 are tried. Throws
  // NoFrame when the offset leaves the audio range, NoFrameInTolerance on giving up.
  std::unique_ptr<CMPEGAudioFrame> ScanForFrame(uint32_t& offset, bool checkNext, bool tolerance,
                                                bool backwards, const CMPEGAudioHeader* match);

  // A new frame, or null. Next and Previous need `current`. The caller owns the
  // result; `current` is left to the caller (assigning the result deletes it).
  std::unique_ptr<CMPEGAudioFrame> MoveToFrame(int mode, const CMPEGAudioFrame* current,
                                               uint32_t offset = 0);

  uint32_t Begin() const { return begin_; }
  uint32_t End() const { return end_; }
  const CMPEGAudioFrame& FirstFrame() const { return *firstFrame_; }
  CMPEGAudioStream& Stream() { return stream_; }
  const CTagList& TagList() const { return *tags_; }
  // The first frame's VBR header, or null.
  const CVBRHeader* VBRHeader() const { return vbrHeader_.get(); }

 private:
  bool IsCandidate(uint32_t offset, bool backwards);
  bool AcceptCandidate(uint32_t offset, bool checkNext, bool backwards, const CMPEGAudioHeader* match,
                       std::unique_ptr<CMPEGAudioFrame>& frame);

  uint32_t begin_;
  uint32_t end_;
  CMPEGAudioStream stream_;
  std::unique_ptr<CTagList> tags_;
  std::unique_ptr<CMPEGAudioFrame> firstFrame_;
  std::unique_ptr<CVBRHeader> vbrHeader_;
};
