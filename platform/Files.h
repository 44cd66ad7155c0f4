#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileIdentity.h"

// Replaces the path by its full form: made absolute against the working folder and
// normalised lexically ("." and ".." steps, doubled separators); links are not
// resolved. Left unchanged when that fails.
void MakeAbsolutePath(std::string& path);

// The file-name part of a path: everything after its last '/'.
std::string_view FileNamePart(std::string_view path);

enum class EntryKind { None, File, Folder, Other };

// What a path names, following links: nothing, a file, a folder, or something else.
EntryKind LookUpEntry(const std::string& path);

// Calls `visit` with every entry name of the folder except "." and "..", in the
// order the file system gives them. Links to files count as files; links to
// folders count as Other, so a walk never follows them. False when the folder
// cannot be read.
bool ForEachFolderEntry(const std::string& folder,
                        const std::function<void(const std::string& name, EntryKind kind)>& visit);

// What a Windows build learns by opening a file for writing without sharing: the file
// may be written by us (not read-only) and nobody else is writing it (not still
// being copied). Never opens the file for writing. False for anything but a
// regular file.
bool PassesWriteTest(const std::string& path);

// Opens a media file for sequential reading. Null for anything that is not a regular
// file, for a file that another process is still writing (what the deny-write open of
// a Windows build refuses) and for another file than a PathPin names. Never blocks,
// even on a FIFO.
std::FILE* OpenFileForReading(const std::string& path);

// Descriptor names: paths whose resolution passes through this process's own entry of
// a /proc, wherever that is mounted (/proc/self, /proc/thread-self, /proc/<pid>, and
// the same in a procfs mounted elsewhere, such as a container's view of the host's),
// such as /dev/stdin, /dev/fd/N, /proc/self/fd/N and links to them. Under such a name
// another process, a worker forked from this one say, finds its own descriptors:
// another file, or none. A procfs folder is known by its file system, and this
// process's entry in it by that mount's own `self` link.
bool IsOwnDescriptorName(const std::string& path);
// The name under which this process opens its descriptor `fd` again.
std::string OwnDescriptorPath(int fd);
// The path of the descriptor's file as the system names it (the path it was opened
// by, as it stands now), without the mark " (deleted)" of a file that path no longer
// names (one removed while it was open, whether or not another link still holds it);
// empty when the system gives none, as for a path longer than the system's 4,096
// bytes.
std::string DescriptorFileName(int fd);

// For the tests: the walk of IsOwnDescriptorName takes `folder` (a path without links)
// for the root of a procfs mount, which no test can mount. Empty ends it.
namespace descriptor_name_testing {
void TakeForProcMount(const std::string& folder);
}  // namespace descriptor_name_testing

// A folder of this process's own (mode 0700) in the temporary folder ($TMPDIR when it
// is an absolute path and a folder can be made there, else /tmp), made at the first
// Path() after it was made or removed, and removed, with what it holds, by Remove and
// when the object ends in the process that made it.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder() { Remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // Empty when it cannot be made.
  const std::string& Path();
  // Nothing when there is none, or when this process did not make it (a forked copy).
  void Remove();

 private:
  std::string path_;
  int owner_ = 0;
};

// A link `name` (one path step) in a private folder to this process's descriptor `fd`,
// for a reader that opens files only by name and judges them by that name: through it
// the reader reaches the descriptor's file, under the name given. The link goes when
// the object ends. The folder holds nothing else: whatever a process killed while it
// held its own link left there is removed first, so at most one link is ever left.
class DescriptorLink {
 public:
  DescriptorLink(const std::string& folder, std::string_view name, int fd);
  ~DescriptorLink();
  DescriptorLink(const DescriptorLink&) = delete;
  DescriptorLink& operator=(const DescriptorLink&) = delete;
  // Empty when the link could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
// The identity of the file that opening `path` for reading gives, as another reader's
// own open would get it; none when it cannot be opened.
std::optional<FileIdentity> OpenedIdentity(const std::string& path);

// Size of an open file in bytes, -1 on error.
int64_t OpenFileSize(std::FILE* file);

// Reads up to `count` bytes of a file that OpenFileForReading opened, at its position,
// as fread does: fewer at the end of the file or on a read error.
size_t ReadOpenFile(std::FILE* file, void* buffer, size_t count);

// For the tests: the read fault of FailReadsFrom in FileHandle.h, for the reads of
// ReadOpenFile alone, so that a test can fail the file loop's handle and let the media
// readers read the same file whole (or the other way round). ClearReadFault ends it.
namespace open_file_testing {
bool FailReadsFrom(const std::string& path, int64_t offset, int64_t length = INT64_MAX);
void ClearReadFault();
}  // namespace open_file_testing

// The whole content of a regular file of at most maxBytes bytes. False when it is
// missing, unreadable, larger, or not a regular file (a FIFO in its place never holds
// the caller up). The text is read into memory reserved once, so no copy of it is
// left behind by a reallocation.
bool ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text);

// Where the user's settings live: $XDG_CONFIG_HOME when it is an absolute path, else
// the home folder's ".config" ($HOME, or the account's home when that is unset).
std::string UserConfigFolder();

// Removes a file; the result is not reported.
void DeleteFilePath(const std::string& path);
