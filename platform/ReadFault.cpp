/*
 * Identifies a faulted file by its device and inode and matches descriptors against it with fstat.
 * Each Place clears the fault, names the file, then stores its marker last, and readers load that
 * marker first.
 */
#include "platform/ReadFault.h"

#include <sys/stat.h>

bool FaultedFile::Name(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  device_.store(static_cast<uint64_t>(st.st_dev));
  inode_.store(static_cast<uint64_t>(st.st_ino));
  return true;
}

bool FaultedFile::Is(int fd) const {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return static_cast<uint64_t>(st.st_dev) == device_.load() && static_cast<uint64_t>(st.st_ino) == inode_.load();
}

bool ReadFaultRange::Place(const std::string& path, int64_t offset, int64_t length) {
  Clear();
  if (offset < 0 || length <= 0 || !file_.Name(path)) return false;
  // The end clamps instead of overflowing: offset 10 with length INT64_MAX gives INT64_MAX.
  end_.store(length > INT64_MAX - offset ? INT64_MAX : offset + length);
  start_.store(offset);
  return true;
}

bool ReadFaultRange::In(int fd, int64_t& start, int64_t& end) const {
  // This acquire load pairs with the store in Place, so a start of 0 or more comes with its end
  // and file already visible.
  start = start_.load(std::memory_order_acquire);
  if (start < 0) return false;
  end = end_.load();
  return file_.Is(fd);
}

bool OpenFault::Place(const std::string& path, int error) {
  Clear();
  if (error == 0 || !file_.Name(path)) return false;
  error_.store(error);
  return true;
}

int OpenFault::ErrorOf(int fd) const {
  const int error = error_.load(std::memory_order_acquire);
  return error != 0 && file_.Is(fd) ? error : 0;
}
