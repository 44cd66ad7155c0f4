#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// For the tests: reads of one file (by device and inode, through any handle) fail with
// EIO in [offset, offset + length), as a disk that cannot read some sectors makes them
// fail; bytes before the place read as usual, so a read that reaches it comes back
// short, and a read past the end still gives 0. Nothing else sets it, so the program
// reads as if it were not there (one load per read). ClearReadFault ends it.
//
// Also for the tests: opens of one file through this class fail with `error` (EMFILE,
// say, as in a process out of descriptors) while the fault lasts; the file loop's own
// open, OpenFileForReading, still opens it. ClearOpenFault ends it.
namespace file_handle_testing {
bool FailReadsFrom(const std::string& path, int64_t offset, int64_t length = INT64_MAX);
void ClearReadFault();
bool FailOpensOf(const std::string& path, int error);
void ClearOpenFault();
}  // namespace file_handle_testing

// The file class of kestro's own media readers and of the stream layer (hashing and
// the type sniff read a std::FILE* of OpenFileForReading instead): a file descriptor
// opened by UTF-8 path with close-on-exec, with a position, seeks, positioned reads
// and an optional read buffer. Reads may be short: the count says
// how much arrived, 0 is the end of the file, -1 an error (LastError has errno).
class FileHandle {
 public:
  enum class Origin { Begin, Current, End };

  // How an open treats the file. Creation and truncation only ever happen with write
  // access: a read-only open never changes the file.
  enum class Access { Read, Write, ReadWrite };
  enum class Disposition {
    OpenExisting,      // fail when missing
    CreateNew,         // fail when present
    CreateAlways,      // create, or truncate what is there
    OpenAlways,        // open, or create when missing
    TruncateExisting,  // fail when missing, else truncate
  };

  FileHandle() = default;
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;

  // Opens for reading. Only regular files open: a FIFO or device never blocks the
  // open and is refused, and so is another file than a PathPin names. False on
  // failure (LastError says why).
  bool OpenForReading(const std::string& path);
  // The general open of the stream layer. Anything but a regular file is refused,
  // as is another file than a PathPin names.
  bool Open(const std::string& path, Access access, Disposition disposition);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Size in bytes, -1 on failure.
  int64_t Size() const;
  // The new position from the start, -1 on failure (the position stays as it was).
  // A position past the end is allowed; reads there return 0.
  int64_t Seek(int64_t offset, Origin origin);
  int64_t Position() const { return fd_ >= 0 ? position_ : -1; }

  // Reads up to `count` bytes at the position and moves past them. Loops over
  // interrupted and partial system reads, so a short count means the end of the file,
  // or a read that failed after the bytes counted: LastError is then its errno (0 at
  // the end of the file).
  int64_t Read(void* buffer, size_t count);
  // Reads at `offset` without moving the position; same results as Read.
  int64_t ReadAt(int64_t offset, void* buffer, size_t count) const;
  // ReadAt that also tells whether the read had to wait for the disk: `waited` is set
  // when bytes came that were not in the page cache. Where the system cannot tell,
  // this is ReadAt and `waited` stays false.
  int64_t ReadAtNoting(int64_t offset, void* buffer, size_t count, bool& waited) const;
  // Writes all of `count` bytes at the position; the count written, -1 on failure.
  int64_t Write(const void* buffer, size_t count);
  // Cuts or extends the file at the position.
  bool SetEndOfFile();

  // How the file will be read, passed on to the system's read-ahead.
  enum class AccessHint { Normal, Sequential, Random };
  void Advise(AccessHint hint);
  // Forces written data to the disk; false on failure.
  bool Flush();

  // The first offset in [from, end) whose byte is not zero, or end when the whole range
  // is zeros (or the file ends before it). Where a read fails, the offset it failed at:
  // the caller's own read there fails as well and is reported as such, instead of the
  // rest passing for zeros. A preallocated or sparse file can hold gigabytes of zeros
  // where a reader expects its next element: this passes them at memory speed, over
  // holes without reading them at all, instead of a few bytes per call. The position
  // and the read buffer are left as they were.
  int64_t SkipZeros(int64_t from, int64_t end) const;
  // Where the data that holds `from` ends: the first offset from `from` on that lies in
  // a hole or is the end of the file (so `from` itself in a hole or at the end), as the
  // file system tells. INT64_MAX where it cannot tell (all data as far as is known), -1
  // for a closed handle. A reader that stops its reads there reads no hole.
  int64_t NextHole(int64_t from) const;
  // Where the hole that holds `from` ends: the first offset from `from` on that holds
  // data (so `from` itself in data), or the end of the file where only a hole follows
  // (SEEK_DATA). `from` where the system cannot tell (all data as far as is known), -1
  // for a closed handle. With NextHole, the length of a hole before it is passed.
  int64_t NextData(int64_t from) const;
  // How many of `count` bytes are zeros before the first that is not; a word at a time.
  static size_t LeadingZeros(const unsigned char* bytes, size_t count);

  // With a buffer, Read serves small reads from memory (readers that take a byte at a
  // time then cost one system call per block). 0 turns it off.
  void SetReadBuffer(size_t bytes);

  // The device that holds the file (what serialises reads per disk), 0 when unknown.
  uint64_t DeviceId() const { return device_; }
  // errno of the last failed operation, 0 after success.
  int LastError() const { return error_; }
  // Bytes that the reads of this thread brought from the system, through any handle:
  // what the readers' cost tests count.
  static uint64_t BytesRead();
  // The look-ups of holes and data (NextHole, NextData, SkipZeros) that this thread
  // made through any handle: each is a system call, so the readers' cost tests count
  // them per region passed.
  static uint64_t HoleLookups();

 private:
  void DropBuffer() { bufferStart_ = bufferEnd_ = 0; }
  // Where the tests' read fault lies in this file: false when it has none.
  bool ReadFault(int64_t& start, int64_t& end) const;

  int fd_ = -1;
  int64_t position_ = 0;
  uint64_t device_ = 0;
  mutable int error_ = 0;
  // Buffered bytes cover file offsets [bufferOffset_, bufferOffset_ + bufferEnd_);
  // bufferStart_ is where the last read from the buffer ended.
  std::vector<unsigned char> buffer_;
  int64_t bufferOffset_ = 0;
  size_t bufferStart_ = 0;
  size_t bufferEnd_ = 0;
  // The system refused a read that must not wait (too old, or not this file system).
  mutable bool noWaitRefused_ = false;
};
