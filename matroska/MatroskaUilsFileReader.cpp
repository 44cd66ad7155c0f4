#include "matroska/MatroskaUilsFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "KestroConfig.h"

thread_local uint64_t MatroskaUilsFileReader::readCalls_ = 0;

MatroskaUilsFileReader::MatroskaUilsFileReader(const std::string& path) {
  if (!file_.OpenForReading(path)) return;
  file_.SetReadBuffer(kestro_config::kMatroskaReadBufferBytes);
  const int64_t size = file_.Size();
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

namespace {
// More bytes than the search keeps (an ID of up to four and a size of up to eight):
// after this many zeros in a row every byte it holds is zero.
constexpr uint32_t kSearchZeroWindow = 16;
}  // namespace

uint32_t MatroskaUilsFileReader::read(void* buffer, size_t size) {
  ++readCalls_;
  if (searching_ && size == 1 && zerosRead_ >= kSearchZeroWindow) {
    // The search ends here as at the end of the file; the walk passes the zeros and
    // searches again from the byte after them.
    searchCut_ = true;
    return 0;
  }
  // The interface counts in 32 bits; no caller asks for more in one read.
  size = std::min<size_t>(size, std::numeric_limits<uint32_t>::max());
  const int64_t got = file_.Read(buffer, size);
  if (searching_) {
    const bool zero = size == 1 && got == 1 && *static_cast<const unsigned char*>(buffer) == 0;
    zerosRead_ = zero ? zerosRead_ + 1 : 0;
  }
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

void MatroskaUilsFileReader::setFilePointer(int64_t offset, libebml::seek_mode mode) {
  zerosRead_ = 0;
  FileHandle::Origin origin = FileHandle::Origin::Begin;
  if (mode == libebml::seek_current) origin = FileHandle::Origin::Current;
  if (mode == libebml::seek_end) origin = FileHandle::Origin::End;
  file_.Seek(offset, origin);
}

size_t MatroskaUilsFileReader::write(const void*, size_t) { return 0; }

uint64_t MatroskaUilsFileReader::getFilePointer() {
  const int64_t position = file_.Position();
  return position > 0 ? static_cast<uint64_t>(position) : 0;
}

void MatroskaUilsFileReader::close() { file_.Close(); }

uint64_t MatroskaUilsFileReader::SkipZeros(uint64_t from, uint64_t end, ZeroPass pass) {
  unsigned char block[4096];
  // After a stray byte: one block, mostly already in the read buffer, so that a short
  // run costs no read and a long one no second read of the holes after the byte.
  const uint64_t buffered = pass == ZeroPass::Buffered ? kestro_config::kMatroskaBufferedZeroRun : sizeof block;
  uint64_t position = from;
  file_.Seek(static_cast<int64_t>(from), FileHandle::Origin::Begin);
  // Most runs are a few bytes (or none, where an element follows at once): the first
  // pieces are small, so that such a run costs little more than the bytes it holds.
  size_t step = 64;
  bool stopped = false;
  while (!stopped && position < end && position - from < buffered) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(step, end - position));
    step = std::min(step * 4, sizeof block);
    const int64_t got = file_.Read(block, want);
    if (got <= 0) break;
    const size_t zeros = FileHandle::LeadingZeros(block, static_cast<size_t>(got));
    position += zeros;
    stopped = zeros < static_cast<size_t>(got);
  }
  if (!stopped && position < end && position - from >= buffered) {
    // The file layer reads a large block wherever the file holds data. After a lone
    // byte the zeros often run only to the next such byte, and a hole reads as zeros
    // that the system must make: there the pieces are the size of the read buffer
    // until a long run has been passed, so that little more than the page with the
    // next byte is read and the holes between cost no read at all; then they grow.
    uint64_t piece = pass == ZeroPass::Buffered ? end - position : kestro_config::kMatroskaReadBufferBytes;
    while (position < end) {
      const uint64_t to = position + std::min(piece, end - position);
      const int64_t next = file_.SkipZeros(static_cast<int64_t>(position), static_cast<int64_t>(to));
      if (next < static_cast<int64_t>(to)) {
        if (next > static_cast<int64_t>(position)) position = static_cast<uint64_t>(next);
        break;
      }
      position = to;
      if (position - from < kestro_config::kMatroskaBufferedZeroRun) continue;
      piece = std::min<uint64_t>(piece * 2, kestro_config::kMatroskaBufferedZeroRun);
    }
  }
  file_.Seek(static_cast<int64_t>(position), FileHandle::Origin::Begin);
  return position;
}
