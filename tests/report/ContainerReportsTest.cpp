// The facade's report functions over the real writers: null safety, the choice of
// format and the cut to the caller's buffer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "media/MediaContainer.h"
#include "media/MediaInfoStartup.h"
#include "report/ContainerReports.h"
#include "report/ReportStream.h"
#include "report/ReportWriters.h"

namespace {

class ReportFacade : public ::testing::Test {
 protected:
  // The library's options are set once for the suite, before any container is opened.
  static void SetUpTestSuite() { MediaInfoStartup(); }
  void SetUp() override {
    container_ = OpenMediaContainer(testsupport::FixturePath("avi-dx50-ac3.avi"));
    ASSERT_NE(container_, nullptr);
  }
  void TearDown() override { CloseMediaContainer(container_); }
  // Runs the facade into a 64 KiB buffer. A positive result is the text length, and zero or a
  // negative code gives an empty string.
  std::string Report(int format) {
    std::vector<char> buffer(65536);
    const int length = WriteMediaReport(container_, buffer.data(), static_cast<unsigned>(buffer.size()), format);
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
  }
  MediaContainer* container_ = nullptr;
};

TEST_F(ReportFacade, NullContainerGivesMinusOne) {
  char buffer[16] = "unchanged";
  // A null container gives -1 before anything is written to the buffer.
  EXPECT_EQ(WriteMediaReport(nullptr, buffer, sizeof buffer, 0), -1);
  EXPECT_STREQ(buffer, "unchanged");
  auto* parent = reinterpret_cast<TiXmlElement*>(buffer);  // never dereferenced
  EXPECT_EQ(WriteMediaXml(nullptr, parent), -1);
  EXPECT_EQ(WriteMediaAudioXml(nullptr, parent), -1);
  EXPECT_EQ(WriteMediaXml(container_, nullptr), -1);
}

// Each format number gives the whole report of its own writer, and no two are alike.
TEST_F(ReportFacade, EveryTextFormatHasItsOwnReport) {
  using Writer = void (*)(MediaContainer&, ReportStream&);
  // Listed in format-number order, so writers[format] is the writer the facade should pick for
  // that number.
  const Writer writers[] = {WriteDetailedReport, WriteKaldocReport, WriteShortReport, WriteListReport};
  std::set<std::string> reports;
  for (int format = 0; format < 4; ++format) {
    ReportStream stream;
    writers[format](*container_, stream);
    const std::string report = Report(format);
    EXPECT_FALSE(report.empty()) << format;
    EXPECT_EQ(report, stream.str()) << format;
    reports.insert(report);
  }
  // Four distinct texts mean no two format numbers produce the same report.
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(ReportFacade, OtherFormatsAreRejected) {
  char buffer[8] = "keep";
  for (int format : {-1, 4, 7}) {
    // An unknown format gives -3, and the buffer keeps its contents.
    EXPECT_EQ(WriteMediaReport(container_, buffer, sizeof buffer, format), -3) << format;
    EXPECT_STREQ(buffer, "keep");
  }
}

TEST_F(ReportFacade, LongReportsAreCutAndLeaveRoomForTheNul) {
  const std::string full = Report(0);
  ASSERT_GT(full.size(), 8u);
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // A 5-byte buffer takes only 4 bytes of text, one byte being held back. The result counts just
  // the text copied.
  EXPECT_EQ(WriteMediaReport(container_, buffer, 5, 0), 4);
  EXPECT_EQ(std::string(buffer, 5), full.substr(0, 4) + "x");  // nothing written past 4
  // A 1-byte buffer leaves no room for text, so the length is 0.
  EXPECT_EQ(WriteMediaReport(container_, buffer, 1, 0), 0);
  EXPECT_LT(WriteMediaReport(container_, buffer, 0, 0), 0);  // no room at all: refused
}

}  // namespace
