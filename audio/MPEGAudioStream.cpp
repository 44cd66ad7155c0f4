/*
 * Wraps an owned or borrowed FileHandle and serves reads from a window buffer. GetBytes returns a
 * pointer into the window and refills it through FillWindow and Read when the requested bytes are
 * not all inside it. The endian readers are built on GetBytes. Read records the first failure in
 * readError_ before throwing. Close frees the window and drops the handle, after which Seek and
 * Read throw.
 */
#include "audio/MPEGAudioStream.h"

#include <algorithm>
#include <limits>

#include "KestroConfig.h"
#include "audio/MPAException.h"

namespace {

// This is the smallest window; a larger request grows the buffer to its count.
constexpr uint32_t kMinimumWindow = 1024;

uint32_t ClampToOffset(int64_t size) {
  // Negative sizes become 0; e.g. a 5 GiB file gives 4294967295.
  return static_cast<uint32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

CMPEGAudioStream::CMPEGAudioStream(const std::string& fileName, uint32_t& size, FileHandle* handle)
    : fileName_(fileName), window_(kMinimumWindow) {
  if (handle != nullptr) {
    file_ = handle;
  } else {
    if (!ownFile_.OpenForReading(fileName))
      ThrowSystem(CMPAException::ErrOpenFile, "CreateFile", ownFile_.LastError());
    ownFile_.SetReadBuffer(kestro_config::kMpegAudioReadBufferBytes);
    file_ = &ownFile_;
  }
  if (size == 0) size = GetSize();
  // The first window is loaded now, so a file that cannot be read throws from the constructor.
  FillWindow(0, kMinimumWindow, false);
}

CMPEGAudioStream::~CMPEGAudioStream() { Close(); }

void CMPEGAudioStream::ThrowSystem(int code, const char* function, int error) const {
  throw CMPAException(static_cast<CMPAException::ErrorID>(code), fileName_.c_str(), function, true, error);
}

void CMPEGAudioStream::Seek(int64_t offset, SeekMethod method) {
  static constexpr FileHandle::Origin kOrigins[] = {FileHandle::Origin::Begin, FileHandle::Origin::Current,
                                                    FileHandle::Origin::End};
  // After Close, file_ is null, so any seek throws with error 0.
  if (file_ == nullptr || file_->Seek(offset, kOrigins[method]) < 0)
    ThrowSystem(CMPAException::ErrSetPosition, "SetFilePointer", file_ ? file_->LastError() : 0);
}

uint32_t CMPEGAudioStream::Read(void* buffer, uint32_t offset, uint32_t count) {
  Seek(offset, FromBegin);
  const int64_t got = file_->Read(buffer, count);
  // Short is the end of the file, unless the system gave a reason.
  if (got < 0 || (got < count && file_->LastError() != 0)) {
    // Only the first failure is kept, for ThrowIfReadFailed.
    if (readError_ < 0) readError_ = file_->LastError();
    ThrowSystem(CMPAException::ErrReadFile, "ReadFile", file_->LastError());
  }
  return static_cast<uint32_t>(got);
}

void CMPEGAudioStream::ThrowIfReadFailed() const {
  if (ReadFailed()) ThrowSystem(CMPAException::ErrReadFile, "ReadFile", readError_);
}

uint32_t CMPEGAudioStream::GetSize() const {
  const int64_t size = file_ != nullptr ? file_->Size() : -1;
  if (size < 0) {
    const int error = file_ != nullptr ? file_->LastError() : 0;
    throw CMPAException(CMPAException::ErrReadFile, fileName_.c_str(), "GetFileSize", true, error);
  }
  return ClampToOffset(size);
}

void CMPEGAudioStream::FillWindow(uint32_t offset, uint32_t count, bool reverse) {
  const uint32_t capacity = std::max(count, kMinimumWindow);
  if (window_.size() != capacity) window_.assign(capacity, 0);
  uint32_t start = offset;
  if (reverse) {
    const uint64_t windowEnd = uint64_t{offset} + count;
    // Example: offset 5000 with count 4 ends the window at 5004 and starts it at 3980; near the
    // start of the file the window starts at 0.
    start = windowEnd < capacity ? 0 : static_cast<uint32_t>(windowEnd - capacity);
  }
  windowOffset_ = start;
  windowSize_ = 0;  // a failed read leaves no stale bytes in the window
  windowSize_ = Read(window_.data(), start, capacity);
  // What lies past the end of the file reads as zero, never as an older window.
  std::fill(window_.begin() + windowSize_, window_.end(), 0);
}

const uint8_t* CMPEGAudioStream::GetBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse) {
  const uint64_t windowEnd = uint64_t{windowOffset_} + windowSize_;
  // The 64-bit sums keep offset + count from wrapping past 4 GiB. The returned pointer is valid
  // only until the next refill.
  if (offset < windowOffset_ || uint64_t{offset} + count > windowEnd) FillWindow(offset, count, reverse);
  const uint8_t* bytes = window_.data() + (offset - windowOffset_);
  if (advance) offset += count;
  return bytes;
}

uint32_t CMPEGAudioStream::ReadLittleEndian(uint32_t count, uint32_t& offset, bool advance) {
  // Example: bytes 01 02 give 0x0201 here and 0x0102 from ReadBigEndian.
  count = std::clamp<uint32_t>(count, 1, 4);
  const uint8_t* bytes = GetBytes(count, offset, advance);
  uint32_t value = 0;
  for (uint32_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

uint32_t CMPEGAudioStream::ReadBigEndian(uint32_t count, uint32_t& offset, bool advance) {
  count = std::clamp<uint32_t>(count, 1, 4);
  const uint8_t* bytes = GetBytes(count, offset, advance);
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

void CMPEGAudioStream::Close() {
  window_.clear();
  window_.shrink_to_fit();
  windowSize_ = 0;
  // A borrowed handle is not closed here; only file_ is dropped.
  ownFile_.Close();
  file_ = nullptr;
}
