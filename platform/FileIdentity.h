#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The bottom of the file layer: which file a path or a descriptor names, and the pin
// that holds a path to one file while the loop reads it. The openers (Files.h,
// FileHandle.h) ask the pin before they hand out a descriptor; nothing here opens.

// Which file, and in which state: the device and the inode name the file, the size and
// the modification time change when it is written. A copy that keeps times (cp -p,
// rsync -t, touch -r) sets the modification time back, but no one can set the inode's
// change time: every write moves it. Two equal identities taken at two moments mean
// the same file, not written in between (as far as the file system's clock can tell).
//
// A time is kept as the file system gives it, seconds and nanoseconds apart: anyone may
// date a file past 2262, where the nanoseconds since 1970 no longer fit 64 bits.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;  // 0 to 999,999,999
  bool operator==(const FileTime&) const = default;
};

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime modified;
  FileTime changed;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; none on error.
std::optional<FileIdentity> OpenFileIdentity(std::FILE* file);
std::optional<FileIdentity> DescriptorIdentity(int fd);
// The identity of what the path names now, links followed; none when it names nothing.
std::optional<FileIdentity> PathIdentity(const std::string& path);

// While a file is read, kestro's readers open its path again, each at its own moment:
// another file renamed over the path, even for a moment, would hand one of them
// another file's bytes. A pin says "this path must be this file" for the time it
// lives: every open of the path by this process through OpenFileForReading or
// FileHandle whose descriptor is of another file, or of this one changed, is refused
// as a missing file would be (ENOENT), and counted. One pin at a time; a process
// forked while it lives is not bound by it.
class PathPin {
 public:
  PathPin(const std::string& path, const FileIdentity& identity);
  ~PathPin();
  PathPin(const PathPin&) = delete;
  PathPin& operator=(const PathPin&) = delete;

  // Opens of the path refused since the pin was set.
  int Refusals() const;
};

// Whether an open descriptor of `path` may be read: false only when a pin of this
// process holds the path and the descriptor's file is not the pinned one (counted as
// a refusal). For the openers.
bool PinAllows(const std::string& path, int fd);
