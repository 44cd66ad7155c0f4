#pragma once
#include <ebml/IOCallback.h>

#include <cstdint>
#include <string>

#include "platform/FileHandle.h"

// The byte source under every Matroska read: libebml's I/O interface over the
// platform's file, with a read buffer because libebml reads IDs and sizes a byte at
// a time. Read-only: write stores nothing. Never throws; short reads at the end of the
// file come back as such and libebml turns them into its own errors.
// "Uils" is the name's own spelling, kept on purpose.
class MatroskaUilsFileReader : public libebml::IOCallback {
 public:
  explicit MatroskaUilsFileReader(const std::string& path);

  uint32_t read(void* buffer, size_t size) override;
  // A seek to a place before the start leaves the position where it was.
  void setFilePointer(int64_t offset, libebml::seek_mode mode = libebml::seek_beginning) override;
  size_t write(const void* buffer, size_t size) override;
  uint64_t getFilePointer() override;
  void close() override;

  // Moves the position from `from` to the first byte before `end` that is not zero
  // (to `end` when there is none or the file ends before it; where a read fails, to
  // the place it failed, so that the next read fails there too) and returns it. Short runs are scanned in the read buffer; a long one is passed by
  // the file in large reads and over holes, so that gigabytes of zeros cost little.
  uint64_t SkipZeros(uint64_t from, uint64_t end);

  bool IsFileOpen() const { return file_.IsOpen(); }
  // The size at open, 0 when the file did not open.
  uint64_t GetFileSize() const { return size_; }

 private:
  FileHandle file_;
  uint64_t size_ = 0;
};
