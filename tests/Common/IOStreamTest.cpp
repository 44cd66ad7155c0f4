/*
 * Google Test cases for IOFile on real files in a temporary directory. They cover reading,
 * seeking, writing, truncating, open modes, reopening, cloning and duplicating, and how lockers
 * are shared per device. They also test masked pattern search and finding where zeros end.
 * Failures are checked through the log lines that the fixture's ToolSystem records, read back with
 * LastLine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Common/IOStream_File.h"
#include "TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

constexpr uint32_t kOggMode = 0x10301;  // read, share both, open existing, sequential

class FileStream : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::string& content) { return dir.Write(name, content); }
  TempDir dir;
  ToolSystem tool{nullptr, 0, 0xFF};
};

TEST_F(FileStream, ReadsSeeksAndEndsWithZero) {
  const std::string path = Make("a.bin", "0123456789");
  IOFile file(&tool, path, kOggMode, false);
  ASSERT_TRUE(file.IsOpen());
  // The name shows only the file name in brackets, without the directory.
  EXPECT_EQ(file.GetName(), L"[a.bin]");
  EXPECT_EQ(file.GetSize(), 10);
  char buffer[8];
  EXPECT_EQ(file.LockedRead(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.GetPosition(), 4);
  // Seeking -2 from the end of a 10-byte file lands at 8, so the next read returns only the last 2
  // bytes.
  EXPECT_EQ(file.Seek(-2, 2), 8);
  EXPECT_EQ(file.Read(buffer, 8), 2);
  EXPECT_EQ(file.Read(buffer, 8), 0);  // the end is 0, not a failure
  // A failed seek returns -1, logs a line, and leaves the position at 10.
  EXPECT_EQ(file.Seek(-1, 0), -1);
  EXPECT_EQ(tool.LastLine().rfind(L"[!] Error while seeking in [a.bin] (offset: -1, from beginning) : ", 0), 0u);
  EXPECT_EQ(file.GetPosition(), 10);
}

TEST_F(FileStream, DispositionsTruncateOnlyWithWriteAccess) {
  struct Case {
    uint32_t mode;
    bool opens;
    const char* after;  // the file's content after the open
  };
  const Case cases[] = {
      {0x301, true, "keep"},    // open existing
      {0x501, false, "keep"},   // truncate existing without write access: refused
      {0x201, false, "keep"},   // create always without write access: refused
      {0x101, false, "keep"},   // create new without write access
      {0x102, false, "keep"},   // create new over an existing file
      {0x401, true, "keep"},    // open always
      {0x503, true, ""},        // truncate existing with write access
      {0x202, true, ""},        // create always with write access
      {0x001, false, "keep"},   // no disposition
      {0x601, false, "keep"},   // beyond the table
  };
  for (const Case& c : cases) {
    // Each case rewrites "keep" first, so the expected content shows the effect of that single
    // open.
    const std::string path = Make("d.bin", "keep");
    IOFile file(&tool, path, c.mode, false);
    EXPECT_EQ(file.IsOpen(), c.opens) << std::hex << c.mode;
    if (!c.opens) {
      EXPECT_EQ(tool.LastLine().rfind(L"[!] Error while opening [d.bin] : ", 0), 0u) << std::hex << c.mode;
    }
    file.Close();
    EXPECT_EQ(ReadFile(path), c.after) << std::hex << c.mode;
  }
  // Missing files: only the creating dispositions with write access make them.
  IOFile missing(&tool, dir.str() + "/none", 0x401, false);
  EXPECT_FALSE(missing.IsOpen());
  IOFile made(&tool, dir.str() + "/made", 0x402, false);
  EXPECT_TRUE(made.IsOpen());
}

TEST_F(FileStream, WritesAndCutsTheEnd) {
  const std::string path = Make("w.bin", "");
  IOFile file(&tool, path, 0x80303, false);  // read and write, write through
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.LockedWrite("abcdef", 6), 6);
  EXPECT_EQ(file.Seek(3, 0), 3);
  // Cutting at position 3 leaves size 3 and the content "abc".
  EXPECT_TRUE(file.SetEOF());
  EXPECT_EQ(file.GetSize(), 3);
  IOFile readOnly(&tool, path, 0x301, false);
  // A second handle without write access writes nothing, returns 0 and logs.
  EXPECT_EQ(readOnly.Write("x", 1), 0);
  EXPECT_EQ(tool.LastLine().rfind(L"[!] Error while writing 1 bytes to [w.bin] : ", 0), 0u);
  EXPECT_EQ(ReadFile(path), "abc");
}

TEST_F(FileStream, ClosingTwiceLogsTheClosedLine) {
  const std::string path = Make("c.bin", "x");
  IOFile file(&tool, path, kOggMode, false);
  file.Close();
  // The first "Closing" found must start the full "Closing [path]" text, so the line carries the
  // whole path.
  EXPECT_EQ(tool.LastLine().find(L"Closing [" + ToWide(path.c_str()) + L"]\n"), tool.LastLine().find(L"Closing"));
  file.Close();
  EXPECT_NE(tool.LastLine().find(L"[" + ToWide(path.c_str()) + L"] is already closed.\n"), std::wstring::npos);
  EXPECT_FALSE(file.IsOpen());
  IOFile unnamed(&tool);
  // Opening with no names fails and logs.
  EXPECT_FALSE(unnamed._Open(nullptr, nullptr, kOggMode, true));
  EXPECT_NE(tool.LastLine().find(L"No file name given\n"), std::wstring::npos);
}

TEST_F(FileStream, ReopenAndClone) {
  const std::string path = Make("r.bin", std::string(200, 'r'));
  IOFile file(&tool, path, kOggMode, true);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Seek(100, 0), 100);
  // Reopening with the same mode keeps the position at 100; the different mode below resets it to
  // 0 and keeps the locker.
  EXPECT_TRUE(file.Reopen(kOggMode));
  EXPECT_EQ(file.GetPosition(), 100);

  // Mode 0 keeps the source's mode and position but gives no locker; Duplicate shares the source's
  // locker.
  IOStream* clone = file.Clone(0, false);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetPosition(), 100);
  EXPECT_EQ(clone->GetMode(), kOggMode);
  EXPECT_EQ(clone->GetLocker(), nullptr);
  delete clone;
  IOStream* duplicate = file.Duplicate();
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->GetLocker(), file.GetLocker());
  delete duplicate;

  EXPECT_TRUE(file.Reopen(0x10303));
  EXPECT_EQ(file.GetPosition(), 0);
  EXPECT_EQ(file.GetMode(), 0x10303u);
  EXPECT_NE(file.GetLocker(), nullptr);

  IOFile atStart(&tool, path, kOggMode, false);
  IOStream* early = atStart.Clone(0x301, false);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->GetPosition(), 0);
  delete early;
  IOFile closed(&tool);
  // A never-opened file can be neither reopened nor cloned.
  EXPECT_FALSE(closed.Reopen(kOggMode));
  EXPECT_EQ(closed.Clone(0, false), nullptr);
}

TEST_F(FileStream, OneLockerPerDevice) {
  IOFile a(&tool, Make("a", "a"), kOggMode, true);
  IOFile b(&tool, Make("b", "b"), kOggMode, true);
  IOFile unlocked(&tool, Make("c", "c"), kOggMode, false);
  ASSERT_NE(a.GetLocker(), nullptr);
  // Two files in the same directory share one locker, which is not the global one.
  EXPECT_EQ(a.GetLocker(), b.GetLocker());
  EXPECT_NE(a.GetLocker(), &GlobalAccessLocker);
  EXPECT_EQ(unlocked.GetLocker(), nullptr);
  // A file on another device, where this machine has one.
  for (const char* other : {"/dev/shm", "/proc/self"}) {
    struct stat here, there;
    // Skips a path that cannot be examined or that sits on the temporary directory's device, and
    // stops after the first usable one.
    if (stat(dir.str().c_str(), &here) != 0 || stat(other, &there) != 0 || here.st_dev == there.st_dev) continue;
    const std::string path = std::string(other) + (std::strcmp(other, "/proc/self") == 0 ? "/stat" : "/kestro-locker");
    if (std::strcmp(other, "/dev/shm") == 0) {
      FILE* f = fopen(path.c_str(), "w");
      if (f == nullptr) continue;
      fclose(f);
    }
    IOFile elsewhere(&tool, path, kOggMode, true);
    // The locker is compared only when that file actually opened.
    if (elsewhere.IsOpen()) {
      EXPECT_NE(elsewhere.GetLocker(), a.GetLocker()) << other;
    }
    if (std::strcmp(other, "/dev/shm") == 0) std::remove(path.c_str());
    break;
  }
  char byte;
  EXPECT_EQ(a.LockedRead(&byte, 1), 1);
  EXPECT_EQ(byte, 'a');
}

TEST_F(FileStream, SearchPatternAcrossReads) {
  // The pattern straddles two reads of its own length.
  const std::string path = Make("s.bin", "xxAxABCDyy");
  IOFile file(&tool, path, kOggMode, true);
  const uint8_t pattern[] = {'A', 'B', 'C', 'D'};
  const uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF};
  int misses = -1;
  // A limit of 0 lets the search run on; the limit of 1 below stops after one failed start.
  EXPECT_TRUE(file.SearchPattern(pattern, all, 4, 0, misses));
  EXPECT_EQ(file.GetPosition(), 4);
  EXPECT_EQ(misses, 4);
  // Found at the position itself: no misses.
  EXPECT_TRUE(file.SearchPattern(pattern, all, 4, 0, misses));
  EXPECT_EQ(misses, 0);
  EXPECT_EQ(file.GetPosition(), 4);
  // Giving up after the first failed start restores the position.
  file.Seek(1, 0);
  EXPECT_FALSE(file.SearchPattern(pattern, all, 4, 1, misses));
  EXPECT_EQ(misses, 1);
  EXPECT_EQ(file.GetPosition(), 1);
  // Masks: the low nibbles only.
  const uint8_t low[] = {0x0F, 0x0F};
  const uint8_t nibbles[] = {0x04, 0x09};  // 'D' = 0x44, 'y' = 0x79
  file.Seek(0, 0);
  // With low-nibble masks, "D" at 7 and "y" at 8 match, so the search stops at 7.
  EXPECT_TRUE(file.SearchPattern(nibbles, low, 2, 0, misses));
  EXPECT_EQ(file.GetPosition(), 7);
  // Not there at all: the position stays.
  const uint8_t absent[] = {'Q'};
  file.Seek(2, 0);
  EXPECT_FALSE(file.SearchPattern(absent, all, 1, 0, misses));
  EXPECT_EQ(file.GetPosition(), 2);
  // A pattern of length 0 is never found.
  EXPECT_FALSE(file.SearchPattern(absent, all, 0, 0, misses));
}

TEST_F(FileStream, LongPatternsUseFullWidthCounts) {
  // A pattern of the largest length found after more than 32,767 misses.
  std::string content(40000, 'x');
  content += std::string(32767, 'p');
  const std::string path = Make("long.bin", content);
  IOFile file(&tool, path, kOggMode, false);
  std::string pattern(32767, 'p');
  std::string mask(32767, '\xff');
  int misses = 0;
  EXPECT_TRUE(file.SearchPattern(reinterpret_cast<const uint8_t*>(pattern.data()),
                                 reinterpret_cast<const uint8_t*>(mask.data()), 32767, 0, misses));
  // 40,000 misses exceed what a 16-bit count holds, yet the count and position stay exact.
  EXPECT_EQ(misses, 40000);
  EXPECT_EQ(file.GetPosition(), 40000);
}

TEST_F(FileStream, ZerosEndIsTheFirstOtherByte) {
  // The layout is 'a', 'b', 3,145,728 zeros, 'c', then 10 zeros.
  std::string content = "ab" + std::string(3 << 20, '\0') + "c" + std::string(10, '\0');
  const std::string path = Make("zeros.bin", content);
  IOFile file(&tool, path, kOggMode, false);
  EXPECT_EQ(file.ZerosEnd(), 0);  // 'a' is no zero
  EXPECT_EQ(file.Seek(2, 0), 2);
  EXPECT_EQ(file.ZerosEnd(), 2 + (3 << 20));
  EXPECT_EQ(file.GetPosition(), 2);  // only told, not moved
  EXPECT_EQ(file.Seek(file.ZerosEnd(), 0), 2 + (3 << 20));
  char c = 0;
  EXPECT_EQ(file.Read(&c, 1), 1);
  EXPECT_EQ(c, 'c');
  // After reading 'c', the zeros run to the end of the file, so the answer is the file size.
  EXPECT_EQ(file.ZerosEnd(), static_cast<int64_t>(content.size()));  // zeros to the end
  EXPECT_EQ(file.Seek(file.ZerosEnd(), 0), static_cast<int64_t>(content.size()));
  EXPECT_EQ(file.ZerosEnd(), static_cast<int64_t>(content.size()));
  IOFile closed(&tool);
  // A closed file answers -1.
  EXPECT_EQ(closed.ZerosEnd(), -1);
}

}  // namespace
