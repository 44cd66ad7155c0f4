#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// For the tests of the readers: faults of one file (by device and inode, so through
// any path or descriptor of it), as a disk or a process short of resources makes its
// calls fail. Each kind of reader of the file layer keeps faults of its own, so that a
// test can fail one reader of a file and let another read it whole. Only tests place
// one; a reader that finds none pays one load per read or open.

// The file a fault is placed on.
class FaultedFile {
 public:
  // The file the path names now; false when it names nothing.
  bool Name(const std::string& path);
  // Whether `fd` is open on that file.
  bool Is(int fd) const;

 private:
  std::atomic<uint64_t> device_{0};
  std::atomic<uint64_t> inode_{0};
};

// A range of the file whose reads fail with EIO, as a disk that cannot read some
// sectors makes them fail.
class ReadFaultRange {
 public:
  // [offset, offset + length) of the file the path names now; false (and no fault)
  // when the path names nothing or the range is empty.
  bool Place(const std::string& path, int64_t offset, int64_t length);
  void Clear() { start_.store(-1); }
  // Where the fault lies in the file open as `fd`: false when there is none in it.
  bool In(int fd, int64_t& start, int64_t& end) const;

 private:
  FaultedFile file_;
  std::atomic<int64_t> end_{0};
  std::atomic<int64_t> start_{-1};  // written last; -1: no fault
};

// Opens of the file fail with an error number, as they do for a process out of
// descriptors (EMFILE) or a disk that fails at the open (EIO).
class OpenFault {
 public:
  // False (and no fault) when the path names nothing or `error` is 0.
  bool Place(const std::string& path, int error);
  void Clear() { error_.store(0); }
  // The error an open that gave `fd` must fail with instead; 0 when there is none.
  int ErrorOf(int fd) const;

 private:
  FaultedFile file_;
  std::atomic<int> error_{0};  // written last; 0: no fault
};
