// A read that fails inside a long run of zeros: the reader stops where the read failed
// instead of passing the rest as zeros, so that the element search after it reads
// there and meets the failure.
#include <gtest/gtest.h>

#include <string>

#include "KestroConfig.h"
#include "TestSupport.h"
#include "matroska/MatroskaUilsFileReader.h"
#include "platform/FileHandle.h"

namespace {

TEST(MatroskaReadError, ZerosStopWhereAReadFails) {
  const uint64_t run = 3 * kestro_config::kMatroskaBufferedZeroRun;
  std::string bytes(run, '\0');
  bytes += "\x1A\x45\xDF\xA3";
  testsupport::TempDir dir;
  const std::string path = dir.Write("faulty.mkv", bytes);
  {
    MatroskaUilsFileReader sound(path);
    EXPECT_EQ(sound.SkipZeros(0, bytes.size()), run);
  }
  // In the part read a block at a time and in the part passed by the file.
  for (uint64_t at : {uint64_t{5000}, 2 * kestro_config::kMatroskaBufferedZeroRun + 7}) {
    ASSERT_TRUE(file_handle_testing::FailReadsFrom(path, static_cast<int64_t>(at)));
    MatroskaUilsFileReader reader(path);
    EXPECT_EQ(reader.SkipZeros(0, bytes.size()), at);
    EXPECT_EQ(reader.getFilePointer(), at);
    char byte = 0;
    EXPECT_EQ(reader.read(&byte, 1), 0u);
    file_handle_testing::ClearReadFault();
  }
}

}  // namespace
