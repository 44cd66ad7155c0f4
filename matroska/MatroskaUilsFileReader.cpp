#include "matroska/MatroskaUilsFileReader.h"

#include <algorithm>
#include <limits>

#include "KestroConfig.h"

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
