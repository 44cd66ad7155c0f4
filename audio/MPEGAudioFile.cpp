#include "audio/MPEGAudioFile.h"

#include "audio/MPAException.h"

namespace {

// Positions a byte-by-byte search tries before it gives up.
constexpr uint32_t kMaxScanSteps = 1048576;
// The tolerance search tries x, x+1, x-1, x+2, x-2, x+3, x-3.
constexpr uint32_t kToleranceSteps = 6;
// Where the backward searches start, before the end or the current frame.
constexpr uint32_t kBackwardStart = 24;

}  // namespace

CMPEGAudioFile::CMPEGAudioFile(const std::string& fileName, uint32_t begin, uint32_t end, FileHandle* handle)
    : begin_(begin), end_(end), stream_(fileName, end_, handle) {
  try {
    // The audio range stays inside the file whatever the caller asked for.
    const uint32_t size = stream_.GetSize();
    if (end_ > size) end_ = size;
    tags_ = std::make_unique<CTagList>(stream_, begin_, end_);
    uint32_t offset = begin_;
    firstFrame_ = ScanForFrame(offset, true, false, false, nullptr);
    begin_ = offset;
    vbrHeader_ = firstFrame_->FindVBRHeader();
  } catch (const CMPAException&) {
    // No frame found where a read failed says nothing of the file: the read error is what to tell.
    stream_.ThrowIfReadFailed();
    throw;
  }
  // A tag search that could not read went on without its tag: the range is not known.
  stream_.ThrowIfReadFailed();
}

bool CMPEGAudioFile::IsCandidate(uint32_t offset, bool backwards) {
  // Four bytes, so that the header the candidate needs is in the same window.
  uint32_t at = offset;
  const uint8_t* bytes = stream_.GetBytes(4, at, false, backwards);
  return IsFrameSync(bytes[0], bytes[1]);
}

bool CMPEGAudioFile::AcceptCandidate(uint32_t offset, bool checkNext, bool backwards,
                                     const CMPEGAudioHeader* match,
                                     std::unique_ptr<CMPEGAudioFrame>& frame) {
  try {
    frame = std::make_unique<CMPEGAudioFrame>(&stream_, offset, backwards);
    if (match != nullptr && !frame->Header().MatchesStream(*match))
      throw CMPAException(CMPAException::IncompatibleHeader, stream_.GetFileName().c_str());
    const uint64_t next = uint64_t{offset} + frame->FrameSize();
    if (checkNext && uint64_t{end_} >= 4 && next < uint64_t{end_} - 4) {
      uint32_t nextOffset = static_cast<uint32_t>(next);
      ScanForFrame(nextOffset, false, true, false, &frame->Header());
    }
    return true;
  } catch (const CMPAException&) {
    frame.reset();
    return false;
  }
}

std::unique_ptr<CMPEGAudioFrame> CMPEGAudioFile::ScanForFrame(uint32_t& offset, bool checkNext, bool tolerance,
                                                              bool backwards, const CMPEGAudioHeader* match) {
  for (uint32_t i = 1;; ++i) {
    // 64-bit, so that a step below 0 or past 4 GiB leaves the range instead of wrapping into it.
    if (offset < begin_ || uint64_t{offset} + 4 >= end_)
      throw CMPAException(CMPAException::NoFrame, stream_.GetFileName().c_str());
    std::unique_ptr<CMPEGAudioFrame> frame;
    if (IsCandidate(offset, backwards) && AcceptCandidate(offset, checkNext, backwards, match, frame))
      return frame;
    if (tolerance) {
      if (i > kToleranceSteps) throw CMPAException(CMPAException::NoFrameInTolerance, stream_.GetFileName().c_str());
      if (i % 2 == 1)
        offset += i;
      else
        offset -= i;
    } else {
      if (i > kMaxScanSteps) throw CMPAException(CMPAException::NoFrameInTolerance, stream_.GetFileName().c_str());
      if (backwards)
        --offset;
      else
        ++offset;
    }
  }
}

std::unique_ptr<CMPEGAudioFrame> CMPEGAudioFile::MoveToFrame(int mode, const CMPEGAudioFrame* current,
                                                             uint32_t offset) {
  uint32_t start = 0;
  bool checkNext = false, tolerance = false, backwards = false;
  const CMPEGAudioHeader* match = &firstFrame_->Header();
  switch (mode) {
    case First:
      start = begin_, checkNext = true, match = nullptr;
      break;
    case Last:
      start = end_ - kBackwardStart, backwards = true;
      break;
    case Next:
      if (current == nullptr) return nullptr;
      start = current->EndOffset(), tolerance = true;
      break;
    case Previous:
      if (current == nullptr) return nullptr;
      start = current->Offset() - kBackwardStart, backwards = true;
      break;
    case FromOffset:
      start = offset, checkNext = true, match = nullptr;
      break;
    default:
      return nullptr;
  }
  try {
    return ScanForFrame(start, checkNext, tolerance, backwards, match);
  } catch (const CMPAException&) {
    // A gap longer than the tolerance: search on from where the tolerance stopped.
    if (mode == Next) return MoveToFrame(FromOffset, current, start);
    return nullptr;
  }
}
