#include "platform/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Files.h"

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

std::string Bytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

std::string ReadUpTo(FileHandle& file, size_t count) {
  std::string out(count, '\0');
  const int64_t got = file.Read(out.data(), count);
  if (got < 0) return "<error>";
  out.resize(static_cast<size_t>(got));
  return out;
}

TEST(FileHandle, ReadsAreShortAtTheEndAndZeroPastIt) {
  TempDir dir;
  const std::string path = dir.Write("ten", "0123456789");
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(path));
  EXPECT_EQ(file.Size(), 10);
  EXPECT_EQ(ReadUpTo(file, 4), "0123");
  EXPECT_EQ(ReadUpTo(file, 16), "456789") << "a short count is the end of the file";
  EXPECT_EQ(file.Position(), 10);
  EXPECT_EQ(ReadUpTo(file, 16), "");
  // A position past the end is allowed; reads there give 0 and change nothing.
  EXPECT_EQ(file.Seek(100, FileHandle::Origin::Begin), 100);
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), 0);
  EXPECT_EQ(file.Position(), 100);
  EXPECT_EQ(file.ReadAt(10, &byte, 1), 0);
  EXPECT_EQ(file.ReadAt(1000, &byte, 1), 0);
  EXPECT_EQ(file.LastError(), 0);
}

TEST(FileHandle, SeeksBeforeTheStartFailAndKeepThePosition) {
  TempDir dir;
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(dir.Write("ten", "0123456789")));
  ASSERT_EQ(file.Seek(4, FileHandle::Origin::Begin), 4);
  EXPECT_EQ(file.Seek(-1, FileHandle::Origin::Begin), -1);
  EXPECT_EQ(file.LastError(), EINVAL);
  EXPECT_EQ(file.Seek(-5, FileHandle::Origin::Current), -1);
  EXPECT_EQ(file.Seek(-11, FileHandle::Origin::End), -1);
  EXPECT_EQ(file.Seek(INT64_MAX, FileHandle::Origin::Current), -1) << "overflow is an invalid seek";
  EXPECT_EQ(file.Position(), 4);
  EXPECT_EQ(file.Seek(-4, FileHandle::Origin::Current), 0);
  EXPECT_EQ(file.Seek(-10, FileHandle::Origin::End), 0);
  EXPECT_EQ(file.Seek(-3, FileHandle::Origin::End), 7);
  EXPECT_EQ(ReadUpTo(file, 5), "789");
  char byte;
  EXPECT_EQ(file.ReadAt(-1, &byte, 1), -1);
}

TEST(FileHandle, ReadAtLeavesThePosition) {
  TempDir dir;
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(dir.Write("ten", "0123456789")));
  file.SetReadBuffer(4);
  EXPECT_EQ(ReadUpTo(file, 2), "01");
  char three[3];
  ASSERT_EQ(file.ReadAt(6, three, 3), 3);
  EXPECT_EQ(std::string(three, 3), "678");
  EXPECT_EQ(file.Position(), 2);
  EXPECT_EQ(ReadUpTo(file, 3), "234");
}

// The read that notes a wait for the disk gives ReadAt's bytes; it notes a wait only
// for bytes that were not in the page cache, never for a cached file or its end.
TEST(FileHandle, ReadAtNotingSaysWhenTheDiskWasWaitedFor) {
  TempDir dir;
  const std::string bytes = Bytes(1 << 20, 7);
  const std::string path = dir.Write("noted", bytes);
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(path));
  struct Case {
    int64_t offset;
    size_t count;
    size_t expected;
  };
  const Case cases[] = {{0, 4096, 4096}, {12345, 70000, 70000}, {(1 << 20) - 10, 100, 10}, {1 << 20, 16, 0}};
  std::string got(100000, '\0');
  for (const Case& c : cases) {
    bool waited = true;
    EXPECT_EQ(file.ReadAtNoting(c.offset, got.data(), c.count, waited), static_cast<int64_t>(c.expected)) << c.offset;
    EXPECT_FALSE(waited) << c.offset;
    EXPECT_EQ(got.substr(0, c.expected), bytes.substr(static_cast<size_t>(c.offset), c.expected)) << c.offset;
  }
  if (!testsupport::DropFromPageCache(path)) GTEST_SKIP() << "the page cache keeps this file";
  bool waited = false;
  ASSERT_EQ(file.ReadAtNoting(500000, got.data(), 65536, waited), 65536);
  EXPECT_TRUE(waited);
  EXPECT_EQ(got.substr(0, 65536), bytes.substr(500000, 65536));
}

// Buffered and unbuffered reads give the same bytes, whatever the read sizes and
// seeks do to the buffer's edges.
TEST(FileHandle, BufferedReadsGiveTheBytesOfUnbufferedOnes) {
  TempDir dir;
  const std::string content = Bytes(10000, 7);
  const std::string path = dir.Write("data", content);
  for (size_t bufferSize : {1u, 7u, 64u, 4096u, 20000u}) {
    FileHandle plain, buffered;
    ASSERT_TRUE(plain.OpenForReading(path));
    ASSERT_TRUE(buffered.OpenForReading(path));
    buffered.SetReadBuffer(bufferSize);
    std::mt19937 random(static_cast<uint32_t>(bufferSize));
    for (int step = 0; step < 2000; ++step) {
      const int what = static_cast<int>(random() % 10);
      if (what == 0) {
        const int64_t to = static_cast<int64_t>(random() % 10100);
        ASSERT_EQ(plain.Seek(to, FileHandle::Origin::Begin), to);
        ASSERT_EQ(buffered.Seek(to, FileHandle::Origin::Begin), to);
      } else if (what == 1) {
        const int64_t back = -static_cast<int64_t>(random() % 50);
        ASSERT_EQ(plain.Seek(back, FileHandle::Origin::Current), buffered.Seek(back, FileHandle::Origin::Current));
      } else {
        const size_t count = random() % 3 == 0 ? random() % 300 : random() % 9;
        const int64_t at = plain.Position();
        const std::string a = ReadUpTo(plain, count);
        ASSERT_EQ(a, content.substr(std::min<size_t>(static_cast<size_t>(at), content.size()), count));
        ASSERT_EQ(ReadUpTo(buffered, count), a) << "buffer " << bufferSize << ", step " << step << ", at " << at;
      }
      ASSERT_EQ(plain.Position(), buffered.Position());
    }
  }
}

TEST(FileHandle, OnlyRegularFilesOpen) {
  TempDir dir;
  FileHandle file;
  EXPECT_FALSE(file.OpenForReading(dir.str())) << "a folder";
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.OpenForReading("/dev/null")) << "a device";
  EXPECT_FALSE(file.OpenForReading(dir.str() + "/missing"));
  EXPECT_EQ(file.LastError(), ENOENT);
  EXPECT_FALSE(file.Open("/dev/null", FileHandle::Access::Write, FileHandle::Disposition::OpenExisting));

  // A FIFO without a writer would block a plain open for ever.
  const std::string fifo = dir.str() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [&] {
    FileHandle f;
    return f.OpenForReading(fifo);
  });
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Free the blocked open before failing, so the test can end.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    FAIL() << "opening a FIFO blocked";
  }
  EXPECT_FALSE(opened.get());
  for (auto access : {FileHandle::Access::Write, FileHandle::Access::ReadWrite}) {
    auto writable = std::async(std::launch::async, [&] {
      FileHandle f;
      return f.Open(fifo, access, FileHandle::Disposition::TruncateExisting);
    });
    ASSERT_EQ(writable.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(writable.get());
  }
}

TEST(FileHandle, DeviceIdIsTheFilesDevice) {
  TempDir dir;
  const std::string path = dir.Write("a", "x");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  FileHandle file;
  EXPECT_EQ(file.DeviceId(), 0u);
  ASSERT_TRUE(file.OpenForReading(path));
  EXPECT_EQ(file.DeviceId(), static_cast<uint64_t>(st.st_dev));
  file.Close();
  EXPECT_EQ(file.DeviceId(), 0u);
  EXPECT_EQ(file.Position(), -1);
}

// Creation and truncation need write access: a read-only open never changes a file.
TEST(FileHandle, NoCreationOrTruncationWithoutWriteAccess) {
  TempDir dir;
  const std::string path = dir.Write("keep", "content");
  const std::string missing = dir.str() + "/missing";
  using D = FileHandle::Disposition;
  for (D disposition : {D::OpenExisting, D::OpenAlways, D::TruncateExisting, D::CreateAlways, D::CreateNew}) {
    FileHandle file;
    const bool opened = file.Open(path, FileHandle::Access::Read, disposition);
    EXPECT_EQ(opened, disposition != D::CreateAlways && disposition != D::CreateNew) << static_cast<int>(disposition);
    if (opened) {
      EXPECT_EQ(ReadUpTo(file, 100), "content");
    }
    EXPECT_FALSE(file.Open(missing, FileHandle::Access::Read, disposition));
    EXPECT_FALSE(std::filesystem::exists(missing));
    char byte = 'x';
    if (opened) {
      EXPECT_EQ(file.Write(&byte, 1), -1) << "no write without write access";
    }
  }
  EXPECT_EQ(ReadFile(path), "content");
}

TEST(FileHandle, DispositionsCreateAndTruncateAsNamed) {
  TempDir dir;
  using D = FileHandle::Disposition;
  const auto W = FileHandle::Access::Write;
  const std::string path = dir.str() + "/f";
  FileHandle file;

  EXPECT_FALSE(file.Open(path, W, D::OpenExisting));
  EXPECT_FALSE(file.Open(path, W, D::TruncateExisting));
  ASSERT_TRUE(file.Open(path, W, D::CreateNew));
  ASSERT_EQ(file.Write("hello world", 11), 11);
  file.Close();
  EXPECT_FALSE(file.Open(path, W, D::CreateNew)) << "CreateNew fails when the file is there";
  EXPECT_EQ(file.LastError(), EEXIST);
  EXPECT_EQ(ReadFile(path), "hello world");

  ASSERT_TRUE(file.Open(path, W, D::OpenAlways));
  ASSERT_EQ(file.Write("J", 1), 1);
  file.Close();
  EXPECT_EQ(ReadFile(path), "Jello world") << "OpenAlways keeps the content";

  ASSERT_TRUE(file.Open(path, FileHandle::Access::ReadWrite, D::TruncateExisting));
  EXPECT_EQ(file.Size(), 0);
  ASSERT_EQ(file.Write("abcdef", 6), 6);
  ASSERT_EQ(file.Seek(3, FileHandle::Origin::Begin), 3);
  ASSERT_TRUE(file.SetEndOfFile());
  ASSERT_EQ(file.Seek(0, FileHandle::Origin::Begin), 0);
  EXPECT_EQ(ReadUpTo(file, 10), "abc");
  file.Close();

  ASSERT_TRUE(file.Open(path, W, D::CreateAlways));
  EXPECT_EQ(file.Size(), 0) << "CreateAlways truncates what is there";
  file.Close();
  const std::string fresh = dir.str() + "/g";
  ASSERT_TRUE(file.Open(fresh, W, D::CreateAlways));
  file.Close();
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
  const std::string other = dir.str() + "/h";
  ASSERT_TRUE(file.Open(other, W, D::OpenAlways));
  file.Close();
  EXPECT_TRUE(std::filesystem::is_regular_file(other));
}

// Buffered bytes never outlive a write: reads after it see what was written.
TEST(FileHandle, WritesDropTheReadBuffer) {
  TempDir dir;
  const std::string path = dir.Write("f", "0123456789");
  FileHandle file;
  ASSERT_TRUE(file.Open(path, FileHandle::Access::ReadWrite, FileHandle::Disposition::OpenExisting));
  file.SetReadBuffer(8);
  EXPECT_EQ(ReadUpTo(file, 2), "01");
  ASSERT_EQ(file.Write("ab", 2), 2);
  EXPECT_EQ(ReadUpTo(file, 2), "45");
  ASSERT_EQ(file.Seek(0, FileHandle::Origin::Begin), 0);
  EXPECT_EQ(ReadUpTo(file, 10), "01ab456789");
}

TEST(FileHandle, MovesHandOverTheOpenFile) {
  TempDir dir;
  FileHandle a;
  ASSERT_TRUE(a.OpenForReading(dir.Write("f", "abc")));
  ASSERT_EQ(a.Seek(1, FileHandle::Origin::Begin), 1);
  FileHandle b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Position(), 1);
  EXPECT_EQ(ReadUpTo(b, 5), "bc");
  char byte;
  EXPECT_EQ(a.Read(&byte, 1), -1);
  EXPECT_EQ(a.LastError(), EBADF);
}

// Zeros are passed whether they are stored, in a hole of a sparse file, or cut off by
// the range; the first non-zero byte is found exactly, also inside a word and past a
// block of the scan.
TEST(FileHandle, SkipZerosFindsTheFirstByteThatIsNotZero) {
  TempDir dir;
  std::string stored(3 * 1024 * 1024 + 5, '\0');
  stored[3 * 1024 * 1024 + 3] = 'x';
  const std::string path = dir.Write("stored", stored);
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(path));
  const int64_t size = static_cast<int64_t>(stored.size());
  EXPECT_EQ(file.SkipZeros(0, size), 3 * 1024 * 1024 + 3);
  EXPECT_EQ(file.SkipZeros(3 * 1024 * 1024 + 3, size), 3 * 1024 * 1024 + 3);
  EXPECT_EQ(file.SkipZeros(3 * 1024 * 1024 + 4, size), size);
  EXPECT_EQ(file.SkipZeros(0, 1000), 1000) << "the range ends before the byte";
  EXPECT_EQ(file.SkipZeros(size + 10, size + 20), size + 20) << "past the end";
  EXPECT_EQ(file.Position(), 0);

  // A sparse file: data, a hole of 64 MiB, data.
  const std::string sparse = (dir.path() / "sparse").string();
  {
    FileHandle out;
    ASSERT_TRUE(out.Open(sparse, FileHandle::Access::Write, FileHandle::Disposition::CreateNew));
    ASSERT_EQ(out.Write("a", 1), 1);
    ASSERT_EQ(out.Seek(64 << 20, FileHandle::Origin::Begin), 64 << 20);
    ASSERT_EQ(out.Write("\0\0b", 3), 3);
  }
  FileHandle holes;
  ASSERT_TRUE(holes.OpenForReading(sparse));
  EXPECT_EQ(holes.SkipZeros(0, holes.Size()), 0);
  EXPECT_EQ(holes.SkipZeros(1, holes.Size()), (64 << 20) + 2);
  EXPECT_EQ(holes.SkipZeros(1, 4096), 4096);
  FileHandle closed;
  EXPECT_EQ(closed.SkipZeros(0, 10), 10);
}

// The bounds of data and holes, by which a reader measures a hole before it passes
// it; every look-up is counted for the readers' cost tests.
TEST(FileHandle, NextHoleAndNextDataBoundTheHoles) {
  TempDir dir;
  const std::string sparse = (dir.path() / "sparse").string();
  constexpr int64_t kData = int64_t{64} << 20;
  constexpr int64_t kSize = int64_t{128} << 20;
  {
    FileHandle out;
    ASSERT_TRUE(out.Open(sparse, FileHandle::Access::Write, FileHandle::Disposition::CreateNew));
    ASSERT_EQ(out.Write("a", 1), 1);
    ASSERT_EQ(out.Seek(kData, FileHandle::Origin::Begin), kData);
    ASSERT_EQ(out.Write("b", 1), 1);
    ASSERT_EQ(out.Seek(kSize, FileHandle::Origin::Begin), kSize);
    ASSERT_TRUE(out.SetEndOfFile());  // a hole to the end
  }
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(sparse));
  const uint64_t lookupsBefore = FileHandle::HoleLookups();
  const int64_t hole = file.NextHole(0);
  if (hole >= kData) GTEST_SKIP() << "this file system keeps no holes";
  EXPECT_GE(hole, 1);
  EXPECT_EQ(file.NextData(0), 0) << "in data";
  EXPECT_EQ(file.NextData(hole), kData);
  EXPECT_EQ(file.NextData(kData - 1), kData);
  const int64_t secondHole = file.NextHole(kData);
  EXPECT_GT(secondHole, kData);
  EXPECT_LT(secondHole, kSize);
  EXPECT_EQ(file.NextData(secondHole), kSize) << "a hole to the end ends there";
  EXPECT_EQ(file.NextData(kSize), kSize);
  EXPECT_EQ(file.NextData(kSize + 10), kSize + 10);
  EXPECT_EQ(file.NextHole(kSize), kSize);
  EXPECT_EQ(FileHandle::HoleLookups() - lookupsBefore, 9u);
  EXPECT_EQ(file.Position(), 0);
  FileHandle closed;
  EXPECT_EQ(closed.NextHole(0), -1);
  EXPECT_EQ(closed.NextData(0), -1);
  EXPECT_EQ(FileHandle::HoleLookups() - lookupsBefore, 9u) << "a closed handle asks nothing";
}

// Reads of a file fail from an offset on (for `length` bytes) while this lives.
class ReadFault {
 public:
  ReadFault(const std::string& path, int64_t offset, int64_t length = INT64_MAX) {
    EXPECT_TRUE(file_handle_testing::FailReadsFrom(path, offset, length));
  }
  ~ReadFault() { file_handle_testing::ClearReadFault(); }
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;
};

// The fault itself: bytes before it read, a read that reaches it is short, one at it
// fails with EIO, one past the end is still the end; other files read as usual.
TEST(FileHandle, ReadFaultFailsReadsOfOneFileFromItsOffset) {
  TempDir dir;
  const std::string path = dir.Write("faulty", Bytes(10000, 7));
  const std::string other = dir.Write("other", Bytes(100, 8));
  ReadFault fault(path, 6000);
  FileHandle file;
  ASSERT_TRUE(file.OpenForReading(path));
  std::string buffer(8192, '\0');
  EXPECT_EQ(file.ReadAt(0, buffer.data(), 5000), 5000);
  EXPECT_EQ(file.ReadAt(4000, buffer.data(), 4000), 2000);
  EXPECT_EQ(file.LastError(), EIO);
  EXPECT_EQ(file.ReadAt(6000, buffer.data(), 10), -1);
  EXPECT_EQ(file.ReadAt(20000, buffer.data(), 10), 0);
  bool waited = false;
  EXPECT_EQ(file.ReadAtNoting(5990, buffer.data(), 100, waited), 10);
  FileHandle fine;
  ASSERT_TRUE(fine.OpenForReading(other));
  EXPECT_EQ(fine.ReadAt(0, buffer.data(), 100), 100);
  // A fault of some sectors: reads after them are whole again.
  ReadFault sectors(path, 6000, 1000);
  EXPECT_EQ(file.ReadAt(4000, buffer.data(), 4000), 2000);
  EXPECT_EQ(file.ReadAt(6999, buffer.data(), 10), -1);
  EXPECT_EQ(file.ReadAt(7000, buffer.data(), 4000), 3000);
  EXPECT_EQ(buffer.substr(0, 3000), ReadFile(path).substr(7000));
}

// The open fault: every open of that file through this class fails with the error
// given, by any path to it, while the loop's open and other files open as usual.
TEST(FileHandle, OpenFaultFailsOpensOfOneFile) {
  TempDir dir;
  const std::string path = dir.Write("faulty", "abc");
  const std::string other = dir.Write("other", "def");
  const std::string link = dir.str() + "/link";
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(file_handle_testing::FailOpensOf(path, EMFILE));
  FileHandle file;
  EXPECT_FALSE(file.OpenForReading(path));
  EXPECT_EQ(file.LastError(), EMFILE);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(link, FileHandle::Access::ReadWrite, FileHandle::Disposition::OpenExisting));
  EXPECT_EQ(file.LastError(), EMFILE);
  EXPECT_TRUE(file.OpenForReading(other));
  std::FILE* loop = OpenFileForReading(path);
  EXPECT_NE(loop, nullptr);
  if (loop != nullptr) std::fclose(loop);
  file_handle_testing::ClearOpenFault();
  EXPECT_TRUE(file.OpenForReading(path));
  EXPECT_EQ(ReadUpTo(file, 10), "abc");
}

// A failed read inside a run of zeros is no zeros: the pass stops where the read
// failed, in the first block, at a block's edge or deep in the run, so that the
// caller's next read meets the failure. A fault past the first other byte changes
// nothing.
TEST(FileHandle, SkipZerosStopsWhereAReadFails) {
  TempDir dir;
  std::string stored(3 * 1024 * 1024 + 5, '\0');
  stored[3 * 1024 * 1024 + 3] = 'x';
  const std::string path = dir.Write("stored", stored);
  const int64_t size = static_cast<int64_t>(stored.size());
  struct Case {
    int64_t fault;
    int64_t from;
    int64_t end;
    int64_t expected;
  } cases[] = {
      {4100, 0, size, 4100},
      {1 << 20, 0, size, 1 << 20},
      {(2 << 20) + 5, 0, size, (2 << 20) + 5},
      {(2 << 20) + 5, (2 << 20) + 5, size, (2 << 20) + 5},
      {(2 << 20) + 5, 100, 1 << 20, 1 << 20},  // the range ends before the fault
      {size - 1, 0, size, 3 * 1024 * 1024 + 3},
  };
  for (const Case& c : cases) {
    ReadFault fault(path, c.fault);
    FileHandle file;
    ASSERT_TRUE(file.OpenForReading(path));
    EXPECT_EQ(file.SkipZeros(c.from, c.end), c.expected) << "fault at " << c.fault << " from " << c.from;
  }
}

}  // namespace
