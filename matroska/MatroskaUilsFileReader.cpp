#include "matroska/MatroskaUilsFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "KestroConfig.h"

namespace {

// The index of the first byte that is not zero, `count` when all are.
size_t FirstNonZero(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word != 0) break;
  }
  while (i < count && bytes[i] == 0) ++i;
  return i;
}

}  // namespace

MatroskaUilsFileReader::MatroskaUilsFileReader(const std::string& path) {
  if (!file_.OpenForReading(path)) return;
  file_.SetReadBuffer(kestro_config::kMatroskaReadBufferBytes);
  const int64_t size = file_.Size();
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

uint32_t MatroskaUilsFileReader::read(void* buffer, size_t size) {
  // The interface counts in 32 bits; no caller asks for more in one read.
  size = std::min<size_t>(size, std::numeric_limits<uint32_t>::max());
  const int64_t got = file_.Read(buffer, size);
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

void MatroskaUilsFileReader::setFilePointer(int64_t offset, libebml::seek_mode mode) {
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

uint64_t MatroskaUilsFileReader::SkipZeros(uint64_t from, uint64_t end) {
  uint64_t position = from;
  file_.Seek(static_cast<int64_t>(from), FileHandle::Origin::Begin);
  unsigned char block[4096];
  while (position < end) {
    if (position - from >= kestro_config::kMatroskaBufferedZeroRun) {
      const int64_t next = file_.SkipZeros(static_cast<int64_t>(position), static_cast<int64_t>(end));
      position = next > 0 ? static_cast<uint64_t>(next) : end;
      break;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, end - position));
    const int64_t got = file_.Read(block, want);
    if (got <= 0) break;
    const size_t zeros = FirstNonZero(block, static_cast<size_t>(got));
    position += zeros;
    if (zeros < static_cast<size_t>(got)) break;
  }
  file_.Seek(static_cast<int64_t>(position), FileHandle::Origin::Begin);
  return position;
}
