// File collection, the done set and the order of the list.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "driver/FileCollection.h"

using testsupport::TempDir;

namespace {

// The default extensions, all lowercase; ExtensionRules shows that list entries are compared
// without being lowered.
const std::vector<std::string> kDefaultExtensions = {"mkv", "mp4", "ogm", "avi", "mpeg", "mpg",
                                                     "mpe", "mov", "asf", "wmv", "rm",  "rmvb"};

// Sorting after collecting gives a fixed order to compare against; a null filter lets every found
// file through.
std::vector<std::string> Collect(const std::string& path, bool recurse = true,
                                 const std::vector<std::string>& extensions = kDefaultExtensions,
                                 FileFilter filter = nullptr) {
  std::vector<std::string> list;
  CollectFiles(list, extensions, path, recurse, filter);
  SortFileList(list);
  return list;
}

// Turns names relative to `dir` into the absolute paths that CollectFiles produces.
std::vector<std::string> Under(const TempDir& dir, std::vector<std::string> names) {
  for (auto& n : names) n = dir.str() + "/" + n;
  return names;
}

}  // namespace

// The file's extension matches whatever its case, but only its last extension counts, so
// "b.avi.txt" and "e.mkv.bak" are left out, as are "noext" and "trailing.". "Movie.MKV" sorts
// before "a.mkv" because capitals come first.
TEST(Collection, ExtensionRules) {
  TempDir dir;
  for (const char* name : {"a.mkv", "Movie.MKV", "noext", "trailing.", "b.avi.txt", "c.Avi", "d.rmvb", "e.mkv.bak"})
    dir.Write(name, "x");
  EXPECT_EQ(Collect(dir.str()), Under(dir, {"Movie.MKV", "a.mkv", "c.Avi", "d.rmvb"}));
  // List entries are not lowered, so a capital entry never matches.
  EXPECT_EQ(Collect(dir.str(), true, {"MKV"}), std::vector<std::string>{});
  // No trimming: the entry after the space never matches.
  std::vector<std::string> spaced;
  // With keepEmpty false this yields "avi" and " mkv", so only c.Avi is found.
  SplitString("avi, mkv", spaced, ",", false);
  EXPECT_EQ(Collect(dir.str(), true, spaced), Under(dir, {"c.Avi"}));
}

// Collection recurses into every level unless recurse is false, and normalizes repeated
// separators, "..", and trailing slashes to one absolute form.
TEST(Collection, SubFoldersAndNamedFiles) {
  TempDir dir;
  dir.Write("top.mkv", "x");
  dir.Write("sub/inner.avi", "x");
  dir.Write("sub/deeper/deep.mp4", "x");
  const std::string odd = dir.Write("sub/notes.txt", "x");
  EXPECT_EQ(Collect(dir.str()), Under(dir, {"sub/deeper/deep.mp4", "sub/inner.avi", "top.mkv"}));
  EXPECT_EQ(Collect(dir.str(), false), Under(dir, {"top.mkv"}));
  // With or without a trailing separator the same absolute paths.
  EXPECT_EQ(Collect(dir.str() + "/"), Collect(dir.str()));
  EXPECT_EQ(Collect(dir.str() + "//sub/../"), Collect(dir.str()));
  // A named file is taken whatever its extension and whatever the filter says.
  EXPECT_EQ(Collect(odd, true, kDefaultExtensions, [](const std::string&) { return false; }),
            std::vector<std::string>{odd});
  // A path that does not exist yields an empty list rather than an error.
  EXPECT_EQ(Collect(dir.str() + "/missing"), std::vector<std::string>{});
}

// The working directory is restored before the checks, so it is changed only while the two
// collections run.
TEST(Collection, RelativePathsBecomeAbsolute) {
  TempDir dir;
  dir.Write("sub/x.mkv", "x");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto list = Collect("sub");
  const auto named = Collect("./sub/../sub/x.mkv");
  std::filesystem::current_path(saved);
  EXPECT_EQ(list, Under(dir, {"sub/x.mkv"}));
  EXPECT_EQ(named, Under(dir, {"sub/x.mkv"}));
}

// A FIFO is never listed even with a matching extension, and the linked folder's far.mkv is
// reached only through link.mkv.
TEST(Collection, LinksAndSpecialFiles) {
  TempDir dir;
  TempDir outside;
  outside.Write("far.mkv", "x");
  dir.Write("real.mkv", "x");
  std::filesystem::create_symlink(outside.path() / "far.mkv", dir.path() / "link.mkv");
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "linkdir");
  ASSERT_EQ(mkfifo((dir.str() + "/fifo.mkv").c_str(), 0644), 0);
  // Linked files are taken; linked folders are never walked.
  EXPECT_EQ(Collect(dir.str()), Under(dir, {"link.mkv", "real.mkv"}));
}

// A read-only file is never listed, and neither is one that another process holds open for
// writing; the busy file is listed again once its writer is gone.
TEST(Collection, ReadOnlyAndBusyFilesAreSkipped) {
  TempDir dir;
  dir.Write("free.mkv", "x");
  const std::string ro = dir.Write("ro.mkv", "x");
  const std::string busy = dir.Write("busy.mkv", "x");
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  // The writer says when it holds the file.
  int holds[2];
  ASSERT_EQ(pipe(holds), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    const int fd = open(busy.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    (void)!write(holds[1], "x", 1);
    pause();
    _exit(0);
  }
  close(holds[1]);
  char byte = 0;
  ASSERT_EQ(read(holds[0], &byte, 1), 1);
  close(holds[0]);
  EXPECT_EQ(Collect(dir.str()), Under(dir, {"free.mkv"}));
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(Collect(dir.str()), Under(dir, {"busy.mkv", "free.mkv"}));
}

// Order follows UTF-16 code units: 'A' 0x41, 'B' 0x42, '_' 0x5F, 'a' 0x61, then é at U+00E9, which
// sorts after them all even though it is written in two UTF-8 bytes.
TEST(Collection, SortsByUtf16Units) {
  std::vector<std::string> list = {"/x/a.avi", "/x/B.avi", "/x/\xC3\xA9.avi", "/x/A.avi", "/x/_.avi"};
  SortFileList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"/x/A.avi", "/x/B.avi", "/x/_.avi", "/x/a.avi", "/x/\xC3\xA9.avi"}));
}

// Each character of `delimiters` splits on its own. Empty pieces are dropped unless keepEmpty is
// set, so "\r\n" leaves no empty piece between lines, and empty or all-delimiter text gives no
// pieces.
TEST(Collection, SplitString) {
  struct Case {
    const char* text;
    const char* delimiters;
    bool keepEmpty;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"mkv,avi", ",", false, {"mkv", "avi"}},
      {",,mkv,,avi,", ",", false, {"mkv", "avi"}},
      {",,", ",", false, {}},
      {"", ",", false, {}},
      {"a,,b", ",", true, {"a", "", "b"}},
      {"a\r\nb\rc\n", "\r\n", false, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    SplitString(c.text, out, c.delimiters, c.keepEmpty);
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

// Each form decodes to the same UTF-8 text: a UTF-8 BOM is dropped and UTF-16 is transcoded by its
// byte order, with line endings kept. The UTF-16 strings are 44 bytes: a 2-byte BOM plus 21
// two-byte units, with é as the single unit 0xE9.
TEST(DoneSet, DecodesByByteOrderMark) {
  const std::string expected = "/m/\xC3\xA9t\xC3\xA9.mkv\r\n/m/b.avi\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf-8", expected},
      {"utf-8 bom", "\xEF\xBB\xBF" + expected},
      {"utf-16le", std::string("\xFF\xFE/\0m\0/\0\xE9\0t\0\xE9\0.\0m\0k\0v\0\r\0\n\0/\0m\0/\0b\0.\0a\0v\0i\0\n\0", 44)},
      {"utf-16be", std::string("\xFE\xFF\0/\0m\0/\0\xE9\0t\0\xE9\0.\0m\0k\0v\0\r\0\n\0/\0m\0/\0b\0.\0a\0v\0i\0\n", 44)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeDoneFileText(c.bytes), expected) << c.name;
}

// The done text splits on CR and LF and drops empty lines. Lines are neither trimmed nor
// normalized, so " /m/spaced.mkv" is done but "/m/spaced.mkv", "/m/A.mkv" and "/m//a.mkv" are not.
// MarkListedDone accepts duplicates and paths already done.
TEST(DoneSet, LinesAreExactAndListedPathsJoin) {
  CreateDoneSet();
  LoadDoneSet("/m/a.mkv\r\n\r\n /m/spaced.mkv\n/m/c.mkv\r/m/d.mkv");
  for (const char* done : {"/m/a.mkv", " /m/spaced.mkv", "/m/c.mkv", "/m/d.mkv"}) EXPECT_FALSE(IsNotDone(done)) << done;
  for (const char* open : {"/m/A.mkv", "/m/spaced.mkv", "", "/m//a.mkv"}) EXPECT_TRUE(IsNotDone(open)) << open;
  MarkListedDone({"/m/new.mkv", "/m/new.mkv", "/m/a.mkv"});
  EXPECT_FALSE(IsNotDone("/m/new.mkv"));
  FreeDoneSet();
}

// Used as the filter, IsNotDone keeps done files out of a folder walk, but a file named directly
// bypasses the filter.
TEST(DoneSet, FilterKeepsDoneFilesOutOfFolders) {
  TempDir dir;
  dir.Write("a.mkv", "x");
  dir.Write("b.mkv", "x");
  CreateDoneSet();
  LoadDoneSet(dir.str() + "/a.mkv\n");
  EXPECT_EQ(Collect(dir.str(), true, kDefaultExtensions, IsNotDone), Under(dir, {"b.mkv"}));
  // A named file is listed even when it is done.
  EXPECT_EQ(Collect(dir.str() + "/a.mkv", true, kDefaultExtensions, IsNotDone), Under(dir, {"a.mkv"}));
  FreeDoneSet();
}
