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
    ASSERT_TRUE(file->ReadAll(content));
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
