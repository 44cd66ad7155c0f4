#include "platform/ReadFault.h"

#include <sys/stat.h>

bool ReadFaultRange::Place(const std::string& path, int64_t offset, int64_t length) {
  Clear();
  struct stat st;
  if (offset < 0 || length <= 0 || stat(path.c_str(), &st) != 0) return false;
  device_.store(static_cast<uint64_t>(st.st_dev));
  inode_.store(static_cast<uint64_t>(st.st_ino));
  end_.store(length > INT64_MAX - offset ? INT64_MAX : offset + length);
  start_.store(offset);
  return true;
}

bool ReadFaultRange::In(int fd, int64_t& start, int64_t& end) const {
  start = start_.load(std::memory_order_acquire);
  if (start < 0) return false;
  end = end_.load();
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == device_.load() && static_cast<uint64_t>(st.st_ino) == inode_.load();
}
