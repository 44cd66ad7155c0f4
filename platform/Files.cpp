#include "platform/Files.h"

#include "platform/FileHandle.h"
#include "platform/FileIdentity.h"
#include "platform/ReadFault.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

namespace {

// The folder the tests take for a procfs mount; empty when none.
std::string g_procMountForTests;

// Whether `folder` (a path without links; empty for the root) is the root of a procfs
// mount, wherever it is mounted. That mount's own `self` link names this process's
// entry in it, as the mount's process namespace numbers it: the text in `own`. A
// procfs mount of a namespace this process is not in has no `self` to read, and no
// entry of ours.
bool ProcMountEntry(const std::string& folder, std::string& own) {
  const std::string at = folder.empty() ? std::string("/") : folder;
  struct statfs fs;
  const bool proc = (statfs(at.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) ||
                    (!g_procMountForTests.empty() && at == g_procMountForTests);
  if (!proc) return false;
  own = LinkText(folder + "/self");
  return !own.empty();
}

}  // namespace

bool IsOwnDescriptorName(const std::string& path) {
  if (path.empty()) return false;
  // The path is walked step by step as the system resolves it, each link's text put in
  // its place, so that the walk sees every folder the resolution passes. `resolved`
  // holds no link, so ".." may go back a step in it. A relative path starts with the
  // steps of the working folder, which may itself lie in a /proc.
  std::vector<std::string> steps;
  PushSteps(path, steps);
  if (path.front() != '/') {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return false;
    PushSteps(cwd, steps);
    std::free(cwd);
  }
  std::string resolved;
  int links = 0;
  while (!steps.empty()) {
    const std::string step = std::move(steps.back());
    steps.pop_back();
    if (step == ".") continue;
    if (step == "..") {
      resolved.erase(std::min(resolved.rfind('/'), resolved.size()));
      continue;
    }
    // /proc/self and /proc/thread-self are links to the entry: their texts lead here.
    std::string own;
    if (ProcMountEntry(resolved, own) && step == own) return true;
    const std::string next = resolved + "/" + step;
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

namespace descriptor_name_testing {

void TakeForProcMount(const std::string& folder) { g_procMountForTests = folder; }

}  // namespace descriptor_name_testing

std::string OwnDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string DescriptorFileName(int fd) {
  std::string name = LinkText(OwnDescriptorPath(fd));
  // The system marks the path of a file that was removed while it was open, also when
  // another link still holds it. A file may have such a name of its own, though: the
  // mark goes only when the path, mark and all, is not this file.
  constexpr std::string_view kRemoved = " (deleted)";
  if (!name.ends_with(kRemoved)) return name;
  struct stat file;
  struct stat named;
  const bool sameFile = fstat(fd, &file) == 0 && stat(name.c_str(), &named) == 0 && named.st_dev == file.st_dev &&
                        named.st_ino == file.st_ino;
  if (!sameFile) name.resize(name.size() - kRemoved.size());
  return name;
}

namespace {

// Removes every entry of a folder that holds no folder.
void EmptyFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) unlinkat(fd, name.c_str(), 0);
  closedir(dir);
}

}  // namespace

void PrivateFolder::Remove() {
  // A process forked from the owner (a worker) holds a copy of the object, not the folder.
  if (path_.empty() || owner_ != getpid()) return;
  EmptyFolder(path_);
  rmdir(path_.c_str());
  path_.clear();
}

const std::string& PrivateFolder::Path() {
  if (!path_.empty()) return path_;
  const char* base = std::getenv("TMPDIR");
  for (const std::string& folder : {std::string(base != nullptr && base[0] == '/' ? base : ""), std::string("/tmp")}) {
    if (folder.empty()) continue;
    std::string pattern = folder + "/kestro-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) continue;
    owner_ = getpid();
    path_ = std::move(pattern);
    break;
  }
  return path_;
}

DescriptorLink::DescriptorLink(const std::string& folder, std::string_view name, int fd) {
  if (folder.empty() || fd < 0 || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string_view::npos)
    return;
  EmptyFolder(folder);
  std::string path = folder + "/" + std::string(name);
  if (symlink(OwnDescriptorPath(fd).c_str(), path.c_str()) == 0) path_ = std::move(path);
}

DescriptorLink::~DescriptorLink() {
  if (!path_.empty()) unlink(path_.c_str());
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
