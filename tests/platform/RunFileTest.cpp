/*
 * Checks RunFile against real files in a temporary folder. Opening keeps what the file already
 * holds and appends to it, and each written "\n" becomes "\r\n". ReadAll returns the whole file
 * only when it fits within a byte limit, and Open gives null for paths it cannot open as a file.
 */
#include "platform/RunFile.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;

TEST(RunFile, AppendsWithCrLfAndReadsBack) {
  TempDir dir;
  const std::string path = dir.Write("run.log", "old\r\n");
  {
    std::unique_ptr<RunFile> file(RunFile::Open(path));
    ASSERT_TRUE(file);
    file->Write("File: /a/\xC3\xA9.mkv\nline two\n");
    file->Write("no end");
    file->Flush();
    std::string content;
    ASSERT_TRUE(file->ReadAll(content, 1000));
    // The old CRLF line is left as it was, only the written newlines become CRLF, and text written
    // without a newline gets none.
    EXPECT_EQ(content, "old\r\nFile: /a/\xC3\xA9.mkv\r\nline two\r\nno end");
    file->Write("\n");  // appends after reading
  }
  EXPECT_EQ(ReadFile(path), "old\r\nFile: /a/\xC3\xA9.mkv\r\nline two\r\nno end\r\n");
}

TEST(RunFile, CreatesAndRefusesBadPaths) {
  TempDir dir;
  std::unique_ptr<RunFile> created(RunFile::Open(dir.str() + "/new.txt"));
  EXPECT_TRUE(created);
  EXPECT_EQ(RunFile::Open(""), nullptr);
  EXPECT_EQ(RunFile::Open(dir.str() + "/missing/folder/x.txt"), nullptr);
  EXPECT_EQ(RunFile::Open(dir.str()), nullptr);  // a folder
}

TEST(RunFile, ReadsOnlyUpToTheLimit) {
  TempDir dir;
  const std::string path = dir.Write("done.txt", std::string(100000, 'd'));
  std::unique_ptr<RunFile> file(RunFile::Open(path));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->IsRegularFile());
  EXPECT_EQ(file->Size(), 100000);
  std::string content;
  EXPECT_TRUE(file->ReadAll(content, 100000));
  EXPECT_EQ(content.size(), 100000u);
  // A limit one byte under the file's size fails and empties content, so a limit equal to the size
  // is the smallest that succeeds.
  EXPECT_FALSE(file->ReadAll(content, 99999));
  EXPECT_EQ(content, "");
  // A device that never ends stops at the limit.
  std::unique_ptr<RunFile> zero(RunFile::Open("/dev/zero"));
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->IsRegularFile());
  // The open succeeds but the read fails, because the device gives more bytes than the limit.
  EXPECT_FALSE(zero->ReadAll(content, 1 << 20));
}
