#pragma once
#include <ebml/IOCallback.h>

#include <cstdint>
#include <string>

#include "platform/FileHandle.h"

// The byte source under every Matroska read: libebml's I/O interface over the
// platform's file, with a read buffer because libebml reads IDs and sizes a byte at
// a time. Read-only: write stores nothing. Never throws; short reads at the end of the
// file come back as such and libebml turns them into its own errors.
// "Uils" is the name it was given, kept on purpose: no text the program shows
// contains it, so a rename would change no output.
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
  // end of the file, stops the pass where it is (for the file layer's scan, where that
  // scan says it stopped), so that the caller's next read there meets the fault (or
  // the end) itself instead of taking unread bytes for zeros. Gigabytes of zeros cost
  // little either way.
  uint64_t SkipZeros(uint64_t from, uint64_t end, ZeroPass pass = ZeroPass::Buffered);

  // Calls of read on the Matroska readers of this thread since it started: the cost
  // that grows when a walk reads something again, or byte by byte.
  static uint64_t ReadCalls() { return readCalls_; }

  // While libebml searches for the next element it reads a byte at a time and keeps
  // the last few bytes; over zeros it finds nothing and reads on, whatever their
  // number, in the same state after every further zero. In search mode, once it has
  // read a window of zeros, the next read gives it the end of the file instead, and
  // SearchCut says so: the walk then passes the rest of the run with the word-wide
  // scan and searches again from the byte after it, which finds what the search would
  // have found a byte at a time. So a stray byte between the runs of a sparse or
  // preallocated region no longer leaves the search to read gigabytes byte by byte.
  // Off again after the search: other callers read runs of zeros as data.
  void SetSearching(bool on) {
    searching_ = on;
    zerosRead_ = 0;
    searchCut_ = false;
  }
  bool SearchCut() const { return searchCut_; }

  bool IsFileOpen() const { return file_.IsOpen(); }
  // The size at open, 0 when the file did not open.
  uint64_t GetFileSize() const { return size_; }

 private:
  FileHandle file_;
  uint64_t size_ = 0;
  static thread_local uint64_t readCalls_;
  bool searching_ = false;
  uint32_t zerosRead_ = 0;  // zero bytes in a row, each read alone, in search mode
  bool searchCut_ = false;
};
