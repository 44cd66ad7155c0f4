#pragma once
#include <atomic>
#include <cstdint>
#include <string>

// For the tests of the readers: a range of one file (by device and inode, so through
// any descriptor of it) whose reads fail with EIO, as a disk that cannot read some
// sectors makes them fail. Each kind of reader of the file layer keeps one of its own,
// so that a test can fail one reader of a file and let another read it whole. Only
// tests place one; a reader that finds none pays one load per read.
class ReadFaultRange {
 public:
  // [offset, offset + length) of the file the path names now; false (and no fault)
  // when the path names nothing or the range is empty.
  bool Place(const std::string& path, int64_t offset, int64_t length);
  void Clear() { start_.store(-1); }
  // Where the fault lies in the file open as `fd`: false when there is none in it.
  bool In(int fd, int64_t& start, int64_t& end) const;

 private:
  std::atomic<uint64_t> device_{0};
  std::atomic<uint64_t> inode_{0};
  std::atomic<int64_t> end_{0};
  std::atomic<int64_t> start_{-1};  // written last; -1: no fault
};
