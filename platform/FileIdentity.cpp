#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<int64_t>(st.st_size);
  identity.modified = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
  identity.changed = {static_cast<int64_t>(st.st_ctim.tv_sec), static_cast<int64_t>(st.st_ctim.tv_nsec)};
  return identity;
}

}  // namespace

std::optional<FileIdentity> OpenFileIdentity(std::FILE* file) { return DescriptorIdentity(fileno(file)); }

std::optional<FileIdentity> DescriptorIdentity(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

std::optional<FileIdentity> PathIdentity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOfStat(st);
}

namespace {

// The one pin, shared by the main thread that sets it and any thread that opens.
struct Pin {
  std::mutex mutex;
  bool set = false;
  pid_t owner = 0;
  std::string path;
  FileIdentity identity;
  int refusals = 0;
};

Pin& ThePin() {
  static Pin pin;
  return pin;
}

}  // namespace

PathPin::PathPin(const std::string& path, const FileIdentity& identity) {
  Pin& pin = ThePin();
  const std::lock_guard lock(pin.mutex);
  pin.set = true;
  pin.owner = getpid();
  pin.path = path;
  pin.identity = identity;
  pin.refusals = 0;
}

PathPin::~PathPin() {
  Pin& pin = ThePin();
  const std::lock_guard lock(pin.mutex);
  pin.set = false;
  pin.path.clear();
}

int PathPin::Refusals() const {
  Pin& pin = ThePin();
  const std::lock_guard lock(pin.mutex);
  return pin.refusals;
}

bool PinAllows(const std::string& path, int fd) {
  Pin& pin = ThePin();
  const std::lock_guard lock(pin.mutex);
  // A worker forked while the pin was set serves later files too: the pin is not its.
  if (!pin.set || pin.path != path || pin.owner != getpid()) return true;
  struct stat st;
  if (fstat(fd, &st) == 0 && IdentityOfStat(st) == pin.identity) return true;
  ++pin.refusals;
  errno = ENOENT;
  return false;
}
