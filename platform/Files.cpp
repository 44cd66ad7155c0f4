#include "platform/Files.h"

#include "platform/FileHandle.h"
#include "platform/FileIdentity.h"
#include "platform/ReadFault.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

void MakeAbsolutePath(std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return;
  std::string normal = full.lexically_normal().string();
  // "dir/." normalises to "dir/"; a file path never ends in a separator.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  path = std::move(normal);
}

std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// True while some process holds the open file for writing. A read lease cannot be
// taken then. Where leases are not available the answer is "no".
bool HasWriters(int fd) {
  // A writer that opens the file while the lease is held breaks it, and the kernel
  // tells the holder with SIGIO, whose default action ends the process. Nothing here
  // waits for that news: the signal is ignored.
  static const bool quiet = [] {
    struct sigaction action {};
    if (sigaction(SIGIO, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) signal(SIGIO, SIG_IGN);
    return true;
  }();
  (void)quiet;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN;
}

}  // namespace

EntryKind LookUpEntry(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return EntryKind::None;
  return KindOfMode(st.st_mode);
}

bool ForEachFolderEntry(const std::string& folder,
                        const std::function<void(const std::string&, EntryKind)>& visit) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISLNK(st.st_mode) ? static_cast<unsigned char>(DT_LNK) : static_cast<unsigned char>(IFTODT(st.st_mode));
    }
    if (type == DT_REG) {
      kind = EntryKind::File;
    } else if (type == DT_DIR) {
      kind = EntryKind::Folder;
    } else if (type == DT_LNK) {
      // A link counts as what it points to, but a linked folder is never walked.
      if (fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) kind = EntryKind::File;
    }
    visit(name, kind);
  }
  closedir(dir);
  return true;
}

bool PassesWriteTest(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // The permission bits count as well as access(): root may write anything, but a
  // file nobody may write is read-only to a user's eyes.
  ok = ok && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
       faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  ok = ok && !HasWriters(fd);
  close(fd);
  return ok;
}

std::FILE* OpenFileForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !PinAllows(path, fd) || HasWriters(fd)) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  // Back to blocking reads now that it is known to be a regular file.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

namespace {

// What a link says, empty when it cannot be read.
std::string LinkText(const std::string& link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), text.data(), text.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

// Puts the steps of `path` in front of those still to walk (the next step is last).
void PushSteps(std::string_view path, std::vector<std::string>& steps) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  steps.insert(steps.end(), parts.rbegin(), parts.rend());
}

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

}  // namespace

bool IsOwnDescriptorName(const std::string& path) {
  // This process's entry as this /proc numbers it, which need not be getpid()'s number.
  const std::string self = LinkText("/proc/self");
  if (self.empty() || path.empty()) return false;
  const std::string ownEntry = "/proc/" + self;
  // The path is walked step by step as the system resolves it, each link's text put in
  // its place, so that the walk sees every folder the resolution passes. `resolved`
  // holds no link, so ".." may go back a step in it.
  std::string resolved;
  if (path.front() != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return false;
    resolved = cwd;
    std::free(cwd);
    if (resolved == "/") resolved.clear();
    if (resolved == ownEntry || resolved.starts_with(ownEntry + "/")) return true;
  }
  std::vector<std::string> steps;
  PushSteps(path, steps);
  int links = 0;
  while (!steps.empty()) {
    const std::string step = std::move(steps.back());
    steps.pop_back();
    if (step == ".") continue;
    if (step == "..") {
      resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
      continue;
    }
    const std::string next = resolved + "/" + step;
    if (next == ownEntry) return true;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      const std::string target = LinkText(next);
      if (target.empty() || ++links > kMaxLinks) return false;
      if (target.front() == '/') resolved.clear();
      PushSteps(target, steps);
      continue;
    }
    resolved = next;
  }
  return false;
}

std::string OwnDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string DescriptorFileName(int fd) {
  std::string name = LinkText(OwnDescriptorPath(fd));
  // The system marks the path of a file that was removed while it was open.
  constexpr std::string_view kRemoved = " (deleted)";
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink == 0 && name.ends_with(kRemoved)) name.resize(name.size() - kRemoved.size());
  return name;
}

std::optional<FileIdentity> OpenedIdentity(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  const std::optional<FileIdentity> identity = DescriptorIdentity(fd);
  close(fd);
  return identity;
}

int64_t OpenFileSize(std::FILE* file) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

// The tests' read fault of ReadOpenFile.
ReadFaultRange g_openFileFault;

}  // namespace

namespace open_file_testing {

bool FailReadsFrom(const std::string& path, int64_t offset, int64_t length) {
  return g_openFileFault.Place(path, offset, length);
}

void ClearReadFault() { g_openFileFault.Clear(); }

}  // namespace open_file_testing

size_t ReadOpenFile(std::FILE* file, void* buffer, size_t count) {
  int64_t start = 0;
  int64_t end = 0;
  const int64_t at = g_openFileFault.In(fileno(file), start, end) ? ftello(file) : -1;
  if (at < 0 || at >= end || at + static_cast<int64_t>(std::min<size_t>(count, INT64_MAX / 2)) <= start)
    return std::fread(buffer, 1, count, file);
  // The bytes before the fault arrive; the read stops where it begins.
  const size_t before = at < start ? static_cast<size_t>(start - at) : 0;
  const size_t got = before > 0 ? std::fread(buffer, 1, before, file) : 0;
  if (got == before) errno = EIO;
  return got;
}

void DeleteFilePath(const std::string& path) { unlink(path.c_str()); }

bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text) {
  FileHandle file;
  if (!file.OpenForReading(path)) return false;
  const int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) return false;
  // One byte more than allowed shows a file that grew since its size was taken.
  text.clear();
  text.resize(maxBytes + 1);
  const int64_t got = file.Read(text.data(), text.size());
  if (got < 0 || static_cast<uint64_t>(got) > maxBytes) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
    return false;
  }
  std::fill(text.begin() + got, text.end(), '\0');
  text.resize(static_cast<size_t>(got));
  return true;
}

std::string UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config";
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return std::string(entry->pw_dir) + "/.config";
  return "~/.config";
}
