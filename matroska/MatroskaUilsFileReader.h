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

  // How SkipZeros passes a run: in the read buffer while it is short (padding between
  // elements), then by the file's word-wide scan in large reads and over holes. After
  // a byte at which no element can start (a stray byte in a sparse or preallocated
  // region) the word-wide scan takes over early, in pieces that grow with the run.
  enum class ZeroPass { Buffered, AfterStray };

  // Moves the position from `from` to the first byte before `end` that is not zero
  // and returns it: `end` when the whole range is zeros. A read that fails, or the
  // end of the file, stops the pass where it is, so that the caller's next read there
  // meets the fault (or the end) itself instead of taking unread bytes for zeros.
  // Gigabytes of zeros cost little either way.
  uint64_t SkipZeros(uint64_t from, uint64_t end, ZeroPass pass = ZeroPass::Buffered);

  // Calls of read on the Matroska readers of this thread since it started: the cost
  // that grows when a walk reads something again, or byte by byte.
  static uint64_t ReadCalls() { return readCalls_; }

  bool IsFileOpen() const { return file_.IsOpen(); }
  // The size at open, 0 when the file did not open.
  uint64_t GetFileSize() const { return size_; }

 private:
  FileHandle file_;
  uint64_t size_ = 0;
  static thread_local uint64_t readCalls_;
};
