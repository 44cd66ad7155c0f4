#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "TestSupport.h"
#include "platform/FileHandle.h"
#include "platform/FileIdentity.h"

using testsupport::TempDir;

namespace {

// Another process that holds a file open for writing, as a copy in progress does.
class Writer {
 public:
  explicit Writer(const std::string& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      [[maybe_unused]] ssize_t n = write(ready[1], fd >= 0 ? "1" : "0", 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, '1');
    close(ready[0]);
  }
  ~Writer() {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_;
};

}  // namespace

TEST(Files, MakeAbsolutePathIsLexical) {
  TempDir dir;
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a.mkv", cwd + "/a.mkv"},
      {"./x/../a.mkv", cwd + "/a.mkv"},
      {"/m//n/./o/../p.avi", "/m/n/p.avi"},
      {"/m/n/", "/m/n"},
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.in;
    MakeAbsolutePath(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
  // Links are not resolved.
  std::filesystem::create_directory_symlink("/usr", dir.path() / "link");
  std::string linked = dir.str() + "/link/../x";
  MakeAbsolutePath(linked);
  EXPECT_EQ(linked, dir.str() + "/x");
}

TEST(Files, FileNamePart) {
  EXPECT_EQ(FileNamePart("/a/b/c.mkv"), "c.mkv");
  EXPECT_EQ(FileNamePart("c.mkv"), "c.mkv");
  EXPECT_EQ(FileNamePart("/a/b/"), "");
}

TEST(Files, FolderEntriesAndTheirKinds) {
  TempDir dir;
  dir.Write("plain.mkv", "x");
  dir.Write("sub/inner.mkv", "x");
  ASSERT_EQ(mkfifo((dir.str() + "/pipe.mkv").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.path() / "plain.mkv", dir.path() / "filelink.mkv");
  std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "dirlink");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "broken.mkv");

  std::map<std::string, EntryKind> seen;
  ASSERT_TRUE(ForEachFolderEntry(dir.str(), [&](const std::string& name, EntryKind kind) { seen[name] = kind; }));
  const std::map<std::string, EntryKind> expected = {
      {"plain.mkv", EntryKind::File},    {"sub", EntryKind::Folder},
      {"pipe.mkv", EntryKind::Other},    {"filelink.mkv", EntryKind::File},
      {"dirlink", EntryKind::Other},     {"broken.mkv", EntryKind::Other},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(ForEachFolderEntry(dir.str() + "/missing", [](const std::string&, EntryKind) {}));

  EXPECT_EQ(LookUpEntry(dir.str() + "/plain.mkv"), EntryKind::File);
  EXPECT_EQ(LookUpEntry(dir.str() + "/dirlink"), EntryKind::Folder);  // a named path follows links
  EXPECT_EQ(LookUpEntry(dir.str() + "/pipe.mkv"), EntryKind::Other);
  EXPECT_EQ(LookUpEntry(dir.str() + "/nothing"), EntryKind::None);
}

TEST(Files, WriteTestRefusesReadOnlyBusyAndSpecialFiles) {
  TempDir dir;
  const std::string plain = dir.Write("plain.mkv", "data");
  const std::string readOnly = dir.Write("ro.mkv", "data");
  const std::string busy = dir.Write("busy.mkv", "data");
  const std::string fifo = dir.str() + "/pipe.mkv";
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  EXPECT_TRUE(PassesWriteTest(plain));
  EXPECT_FALSE(PassesWriteTest(readOnly));
  EXPECT_FALSE(PassesWriteTest(fifo));  // and it does not hang
  EXPECT_FALSE(PassesWriteTest(dir.str()));
  EXPECT_FALSE(PassesWriteTest(dir.str() + "/missing.mkv"));
  {
    Writer writer(busy);
    EXPECT_FALSE(PassesWriteTest(busy));
  }
  EXPECT_TRUE(PassesWriteTest(busy));  // taken once the writer is gone
}

TEST(Files, OpenForReadingTakesOnlyRegularIdleFiles) {
  TempDir dir;
  const std::string plain = dir.Write("plain.mkv", "12345");
  const std::string readOnly = dir.Write("ro.mkv", "abc");
  const std::string busy = dir.Write("busy.mkv", "data");
  const std::string fifo = dir.str() + "/pipe.mkv";
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  std::FILE* file = OpenFileForReading(plain);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OpenFileSize(file), 5);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 5u);
  EXPECT_EQ(std::string(buffer), "12345");
  EXPECT_NE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC, 0);
  std::fclose(file);

  file = OpenFileForReading(readOnly);  // reading a read-only file is fine
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  EXPECT_EQ(OpenFileForReading(fifo), nullptr);
  EXPECT_EQ(OpenFileForReading(dir.str()), nullptr);
  EXPECT_EQ(OpenFileForReading(dir.str() + "/missing"), nullptr);
  Writer writer(busy);
  EXPECT_EQ(OpenFileForReading(busy), nullptr);
}

// The identity taken when a file was opened tells whether its path still names that
// file unchanged: not after another file is renamed over it, nor after it is written
// in place at the same size (also with its modification time set back), moved, cut,
// or removed; a link names what it points to.
namespace {

// The file system stamps changes with a coarse clock: a change within the same tick as
// the last one would leave the change time as it was. Changes a scratch file until
// its change time passes the one of `path`.
void WaitForTheChangeClockToStep(const TempDir& dir, const std::string& path) {
  struct stat target {};
  ASSERT_EQ(stat(path.c_str(), &target), 0);
  const std::string scratch = dir.Write("clock.tmp", "");
  for (;;) {
    ASSERT_EQ(chmod(scratch.c_str(), 0644), 0);
    struct stat probe {};
    ASSERT_EQ(stat(scratch.c_str(), &probe), 0);
    if (probe.st_ctim.tv_sec > target.st_ctim.tv_sec ||
        (probe.st_ctim.tv_sec == target.st_ctim.tv_sec && probe.st_ctim.tv_nsec > target.st_ctim.tv_nsec))
      break;
  }
}

}  // namespace

TEST(Files, IdentityTellsWhetherThePathStillNamesTheOpenFile) {
  namespace fs = std::filesystem;
  // Times set apart, so the file system clock's step cannot hide a write.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Case {
    const char* name;
    std::function<void(const TempDir&, const std::string&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"read only", [](const TempDir&, const std::string&) {}, true},
      // A move changes the inode (its change time) as a write does.
      {"moved, a link in its place",
       [](const TempDir& dir, const std::string& path) {
         fs::rename(path, dir.str() + "/moved.avi");
         fs::create_symlink(dir.str() + "/moved.avi", path);
       },
       false},
      {"renamed over",
       [&](const TempDir& dir, const std::string& path) {
         const std::string other = dir.Write("other.avi", "0123456789");
         fs::last_write_time(other, past);
         fs::rename(other, path);
       },
       false},
      {"written in place",
       [](const TempDir&, const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(fd, "x", 1, 3), 1);
         close(fd);
       },
       false},
      // As a copy that keeps times leaves it: same size, same modification time.
      {"written in place, its time set back",
       [&](const TempDir&, const std::string& path) {
         const int fd = open(path.c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(fd, "x", 1, 3), 1);
         close(fd);
         fs::last_write_time(path, past);
       },
       false},
      {"cut", [](const TempDir&, const std::string& path) { fs::resize_file(path, 4); }, false},
      {"removed", [](const TempDir&, const std::string& path) { fs::remove(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("a.avi", "0123456789");
    fs::last_write_time(path, past);
    std::FILE* file = OpenFileForReading(path);
    ASSERT_NE(file, nullptr);
    const std::optional<FileIdentity> opened = OpenFileIdentity(file);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->size, 10);
    EXPECT_EQ(PathIdentity(path), opened);
    char buffer[16];
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 10u);
    WaitForTheChangeClockToStep(dir, path);
    c.change(dir, path);
    EXPECT_EQ(PathIdentity(path) == opened, c.same);
    std::fclose(file);
  }
  {
    SCOPED_TRACE("named by a link");
    TempDir dir;
    const std::string path = dir.Write("a.avi", "0123456789");
    const std::string link = dir.str() + "/link.avi";
    fs::create_symlink(path, link);
    std::FILE* file = OpenFileForReading(link);
    ASSERT_NE(file, nullptr);
    const std::optional<FileIdentity> opened = OpenFileIdentity(file);
    WaitForTheChangeClockToStep(dir, path);
    EXPECT_EQ(PathIdentity(link), opened);
    EXPECT_EQ(PathIdentity(path), opened);
    std::fclose(file);
  }
  EXPECT_EQ(PathIdentity("/nonexistent/a.avi"), std::nullopt);
}

// A writer that opens the file just while it is opened for reading breaks the read
// lease, and the kernel's news of that (SIGIO) must not end the reader.
// Anyone may date a file past 2262 (touch -d 2300-01-01), where the nanoseconds since
// 1970 no longer fit 64 bits: the identity keeps the file system's seconds and
// nanoseconds as they are, and two such times a nanosecond apart still differ.
TEST(Files, IdentityKeepsTimesPast2262) {
  constexpr int64_t k2300 = 10413792000;  // 2300-01-01 00:00:00 UTC
  TempDir dir;
  const std::string path = dir.Write("a.avi", "0123456789");
  const struct timespec times[2] = {{k2300, 5}, {k2300, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const std::optional<FileIdentity> first = PathIdentity(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->modified, (FileTime{k2300, 5}));
  std::FILE* file = OpenFileForReading(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(OpenFileIdentity(file), first);
  std::fclose(file);
  const struct timespec later[2] = {{k2300, 6}, {k2300, 6}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  const std::optional<FileIdentity> second = PathIdentity(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->modified, (FileTime{k2300, 6}));
  EXPECT_NE(second, first);
}

TEST(Files, AWriterOpeningTheFileDoesNotEndTheReader) {
  TempDir dir;
  const std::string path = dir.Write("growing.mkv", "data");
  const pid_t writer = fork();
  if (writer == 0) {
    for (;;) close(open(path.c_str(), O_WRONLY));
  }
  const pid_t reader = fork();
  if (reader == 0) {
    for (int i = 0; i < 20000; ++i)
      if (std::FILE* file = OpenFileForReading(path)) std::fclose(file);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status");
}


// While a pin names a path, both openers refuse a descriptor of another file there as
// if the path were missing, and count it; the pinned file itself, other paths, and
// everything once the pin is gone open as before. A process forked under the pin (the
// media library's worker serves later files too) is not bound by it. The path goes
// through a folder link, so that its swaps leave both files' inodes as they were.
TEST(Files, APinnedPathOpensOnlyItsFile) {
  namespace fs = std::filesystem;
  TempDir dir;
  dir.Write("one/a.avi", "the file that was hashed");
  dir.Write("two/a.avi", "another file");
  const std::string spare = dir.Write("spare.avi", "");
  const std::string path = dir.str() + "/cur/a.avi";
  auto nameFolder = [&](const char* folder) {
    fs::remove(dir.path() / "cur.new");
    fs::create_directory_symlink(folder, dir.path() / "cur.new");
    fs::rename(dir.path() / "cur.new", dir.path() / "cur");
  };
  nameFolder("one");
  std::FILE* hashed = OpenFileForReading(path);
  ASSERT_NE(hashed, nullptr);
  const std::optional<FileIdentity> identity = OpenFileIdentity(hashed);
  ASSERT_TRUE(identity.has_value());

  struct Opener {
    const char* name;
    std::function<bool(const std::string&)> open;  // true when it opened; errno says why not
  };
  const Opener openers[] = {
      {"stream opener",
       [](const std::string& p) {
         std::FILE* f = OpenFileForReading(p);
         if (f != nullptr) std::fclose(f);
         return f != nullptr;
       }},
      {"file handle",
       [](const std::string& p) {
         FileHandle f;
         const bool opened = f.OpenForReading(p);
         errno = f.LastError();
         return opened;
       }},
  };
  {
    const PathPin pin(path, *identity);
    int refused = 0;
    for (const Opener& o : openers) {
      SCOPED_TRACE(o.name);
      EXPECT_TRUE(o.open(path));
      EXPECT_TRUE(o.open(spare));  // not pinned
      nameFolder("two");
      errno = 0;
      EXPECT_FALSE(o.open(path));
      EXPECT_EQ(errno, ENOENT);
      EXPECT_EQ(pin.Refusals(), ++refused);
      nameFolder("one");  // the hashed file is back
      EXPECT_TRUE(o.open(path));
      EXPECT_EQ(pin.Refusals(), refused) << "a refusal stays counted";
    }
    nameFolder("two");
    const pid_t child = fork();
    if (child == 0) _exit(OpenFileForReading(path) != nullptr ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked process opened it";
  }
  for (const Opener& o : openers) EXPECT_TRUE(o.open(path)) << o.name << ": no pin, no refusal";
  std::fclose(hashed);
}

// A descriptor name is one whose resolution passes through this process's own entry
// of /proc, however it gets there; the same texts elsewhere, and other processes'
// entries, are ordinary paths.
TEST(Files, DescriptorNamesAreThoseThroughThisProcesssOwnProcEntry) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string own = std::to_string(getpid());
  fs::create_symlink("/dev/stdin", dir.path() / "stdin-link");
  fs::create_symlink("stdin-link", dir.path() / "link-to-link");
  fs::create_symlink("/proc/self", dir.path() / "self");
  fs::create_symlink("/proc/1", dir.path() / "first");
  const std::string notADescriptor = dir.Write("fd/0", "a file in a folder named fd");
  dir.Write("proc/self/fd/0", "a copy of /proc's layout");
  struct Case {
    std::string path;
    bool descriptorName;
  };
  const std::vector<Case> cases = {
      {"/dev/stdin", true},
      {"/dev/fd/3", true},  // open or not: the name is this process's
      {"/proc/self/fd/0", true},
      {"/proc/" + own + "/fd/0", true},
      {"/proc/thread-self/fd/0", true},
      {"/proc/self/cwd", true},
      {"/proc/./self//fd/0", true},
      {dir.str() + "/stdin-link", true},
      {dir.str() + "/link-to-link", true},
      {dir.str() + "/self/fd/0", true},
      {"/proc/1/fd/0", false},
      {dir.str() + "/first/fd/0", false},
      {"/proc/1/../self/fd/0", true},
      {"/dev/null", false},
      {"/proc", false},
      {notADescriptor, false},
      {dir.str() + "/proc/self/fd/0", false},
      {dir.str() + "/missing/fd/0", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnDescriptorName(c.path), c.descriptorName) << c.path;

  // A relative path resolves from the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_FALSE(IsOwnDescriptorName("fd/0"));
  EXPECT_TRUE(IsOwnDescriptorName("stdin-link"));
  EXPECT_TRUE(IsOwnDescriptorName("self/fd/0"));
  fs::current_path("/proc/self");
  EXPECT_TRUE(IsOwnDescriptorName("fd/0"));
  fs::current_path(before);
}

// A procfs mounted at another path (a container's view of the host's /proc, say) is
// known by its file system, and this process's entry in it by that mount's own `self`
// link: here a folder the walk takes for such a mount, whose `self` and `thread-self`
// say what a real one says. Its other entries are other processes'.
TEST(Files, DescriptorNamesThroughAProcMountedElsewhere) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string mount = fs::canonical(dir.path()).string() + "/p2";
  const std::string own = std::to_string(getpid());
  fs::create_directories(mount + "/1/fd");
  fs::create_symlink(own, mount + "/self");
  fs::create_symlink(own + "/task/" + own, mount + "/thread-self");
  fs::create_symlink(mount + "/self", dir.path() / "self-link");
  const std::vector<std::pair<std::string, bool>> cases = {
      {mount + "/self/fd/0", true},
      {mount + "/" + own + "/fd/0", true},
      {mount + "/thread-self/fd/0", true},
      {mount + "/1/../self/fd/0", true},
      {dir.str() + "/self-link/fd/0", true},
      {mount + "/1/fd/0", false},
      {mount, false},
  };
  descriptor_name_testing::TakeForProcMount(mount);
  for (const auto& [path, descriptorName] : cases) EXPECT_EQ(IsOwnDescriptorName(path), descriptorName) << path;
  const fs::path before = fs::current_path();
  fs::current_path(mount + "/1");
  EXPECT_TRUE(IsOwnDescriptorName("../self/fd/0"));
  EXPECT_FALSE(IsOwnDescriptorName("fd/0"));
  fs::current_path(before);
  descriptor_name_testing::TakeForProcMount("");
  // An ordinary folder laid out alike is no /proc.
  for (const auto& [path, descriptorName] : cases) EXPECT_FALSE(IsOwnDescriptorName(path)) << path;
}

// What another reader finds under a descriptor's own name is that file, and the
// system's name of the file is its path, also once the path no longer names it; a
// name of the file's own that ends like the system's mark of a removed file is kept.
// A path longer than the system gives has no name.
TEST(Files, ADescriptorsOwnNameAndWhatItOpens) {
  TempDir dir;
  const std::string path = dir.Write("kept.avi", "12345");
  const std::string removed = dir.Write("removed.avi", "abc");
  const std::string unlinked = dir.Write("unlinked.avi", "another link holds it");
  const std::string marked = dir.Write("marked.avi (deleted)", "its own name");
  ASSERT_EQ(link(unlinked.c_str(), (dir.str() + "/other-link.avi").c_str()), 0);
  const int kept = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int gone = open(removed.c_str(), O_RDONLY | O_CLOEXEC);
  const int held = open(unlinked.c_str(), O_RDONLY | O_CLOEXEC);
  const int mark = open(marked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_GE(gone, 0);
  ASSERT_GE(held, 0);
  ASSERT_GE(mark, 0);
  ASSERT_EQ(unlink(removed.c_str()), 0);
  ASSERT_EQ(unlink(unlinked.c_str()), 0);
  // The path now names another file: the mark goes all the same.
  dir.Write("unlinked.avi (deleted)", "another file");
  const testsupport::LongPathFile deep(dir.str(), "deep.avi", "far down");
  ASSERT_GE(deep.descriptor(), 0);
  ASSERT_GT(deep.pathLength(), 4096u);

  EXPECT_EQ(OwnDescriptorPath(kept), "/proc/self/fd/" + std::to_string(kept));
  EXPECT_EQ(DescriptorFileName(kept), path);
  EXPECT_EQ(DescriptorFileName(gone), removed);
  EXPECT_EQ(DescriptorFileName(held), unlinked);
  EXPECT_EQ(DescriptorFileName(mark), marked);
  EXPECT_EQ(DescriptorFileName(deep.descriptor()), "");
  EXPECT_EQ(DescriptorFileName(-1), "");
  close(held);
  close(mark);
  const std::optional<FileIdentity> identity = DescriptorIdentity(kept);
  ASSERT_TRUE(identity);
  EXPECT_EQ(OpenedIdentity(OwnDescriptorPath(kept)), identity);
  EXPECT_EQ(OpenedIdentity(path), identity);
  EXPECT_NE(OpenedIdentity(OwnDescriptorPath(gone)), identity);
  EXPECT_FALSE(OpenedIdentity(dir.str() + "/missing"));
  close(kept);
  close(gone);
}

// A link in a private folder reaches the descriptor's file under the name it is
// given; the next link clears what a killed holder left, and the folder goes, with
// what it holds, when its owner removes it or ends, not when a forked copy does; a
// removed folder is made anew.
TEST(Files, ADescriptorLinkNamesTheFileInAPrivateFolder) {
  namespace fs = std::filesystem;
  TempDir dir;
  const std::string path = dir.Write("a.avi", "the file");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string folder;
  {
    PrivateFolder owned;
    folder = owned.Path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(owned.Path(), folder);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    {
      const DescriptorLink link(folder, "own name.exr", fd);
      ASSERT_EQ(link.Path(), folder + "/own name.exr");
      EXPECT_EQ(testsupport::ReadFile(link.Path()), "the file");
      EXPECT_EQ(OpenedIdentity(link.Path()), DescriptorIdentity(fd));
      EXPECT_EQ(DescriptorLink(folder, "second.avi", fd).Path(), folder + "/second.avi");
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/own name.exr"))) << "cleared by the next link";
    }
    EXPECT_TRUE(fs::is_empty(folder));
    for (const char* name : {"", ".", "..", "a/b"}) EXPECT_EQ(DescriptorLink(folder, name, fd).Path(), "") << name;
    EXPECT_EQ(DescriptorLink(folder, "x", -1).Path(), "");
    // As a worker killed while its link stands leaves it.
    fs::create_symlink(OwnDescriptorPath(fd), folder + "/left.avi");
    const pid_t child = fork();
    if (child == 0) {
      owned.~PrivateFolder();  // as a forked copy that ends with its destructors
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/left.avi")));
    owned.Remove();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    const std::string again = owned.Path();
    ASSERT_FALSE(again.empty());
    fs::create_symlink(OwnDescriptorPath(fd), again + "/left.avi");
    folder = again;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  close(fd);
}
