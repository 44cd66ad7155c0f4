// A read that fails inside a run of zeros between Ogg pages: the page search must not
// pass the rest of the file as zeros and end as if the file were whole.
#include <gtest/gtest.h>

#include <string>

#include "OggWriter.h"
#include "TestSupport.h"
#include "Common/IOStream_File.h"
#include "Common/ToolSystem.h"
#include "ogg/OggParser.h"
#include "platform/FileHandle.h"

namespace {

using oggtest::DataPacket;
using oggtest::OggWriter;
using oggtest::OgmHeader;

int64_t DataBytes(const std::string& path) {
  OggParser parser(path);
  bool ended = false;
  for (int i = 0; i < 100000 && !ended; ++i) ended = parser.ParseStep() < 0;
  EXPECT_TRUE(ended);
  return parser.GetTrackCount() > 0 ? parser.GetTrack(0)->dataBytes : -1;
}

// Pages, zeros, pages, with reads failing from a place inside the zeros. The reader's
// stream passes the zeros only up to the failure, and its read there fails and is
// reported (the page search then ends as it does at any failed read), instead of a
// jump to the end as if the rest were zeros. The pages before the failure count.
TEST(OggReadError, ZerosArePassedOnlyUpToAFailedRead) {
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  for (int i = 0; i < 10; ++i) w.Packet(1, DataPacket(0x08, 0, std::string(3000, 'v')), i);
  const std::string before = w.Bytes();
  testsupport::TempDir dir;
  const std::string path = dir.Write("faulty.ogg", before + std::string(3 << 20, '\0') + before);
  const int64_t failsAt = static_cast<int64_t>(before.size()) + (2 << 20) + 5;
  const int64_t pagesBefore = DataBytes(dir.Write("before.ogg", before));
  ASSERT_GT(pagesBefore, 0);
  ASSERT_TRUE(file_handle_testing::FailReadsFrom(path, failsAt));
  {
    ToolSystem tool(nullptr, 0, 0);
    IOFile file(&tool, path, 0x10301, false);  // as the reader opens it
    ASSERT_EQ(file.Seek(static_cast<int64_t>(before.size()), 0), static_cast<int64_t>(before.size()));
    EXPECT_EQ(file.ZerosEnd(), failsAt);
    ASSERT_EQ(file.Seek(failsAt, 0), failsAt);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), -1);
    EXPECT_NE(tool.LastLine().find(L"Error while reading"), std::wstring::npos);
  }
  EXPECT_EQ(DataBytes(path), pagesBefore);
  file_handle_testing::ClearReadFault();
}

}  // namespace
