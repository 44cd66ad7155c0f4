#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "media/MediaContainer.h"
#include "report/ContainerReports.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

// The five report forms of Matroska files through the real facade, compared whole
// with the texts in tests/media/reports/. The values in them were checked against
// the independent tools (see make-fixtures.sh for how each file was made):
//   mkvinfo -s FILE          block counts, byte totals, first and last timestamps
//                            (track size = sum of the frame sizes, duration = last - first)
//   mkvmerge -J FILE         codec IDs, languages, track names, pixel and display sizes,
//                            channels, sampling rates, attachment sizes, date_utc,
//                            writing and muxing application, duration
//   ffmpeg -bsf:v trace_headers   sample aspect ratio 64:45 of the in-band SPS
//   grep -a XviD FILE        the XviD user-data text "XviD0069"
// Setting KESTRO_WRITE_REPORTS=1 rewrites the expected texts from the current output.

namespace {

struct Case {
  const char* fixture;
  int format;  // 0 detailed, 1 kaldoc, 2 short, 3 list, 4 creq
};

const char* const kFormatNames[] = {"detailed", "kaldoc", "short", "list", "creq"};

std::string ExpectedPath(const Case& c) {
  return std::string(KESTRO_TEST_SOURCE) + "/reports/" + c.fixture + "." + kFormatNames[c.format];
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReportOf(MediaContainer* container, int format) {
  if (format == 4) {
    TiXmlDocument doc;
    auto* file = new TiXmlElement("file");
    doc.LinkEndChild(file);
    EXPECT_GE(WriteMediaXml(container, file), 0);
    return PrintXml(doc, " ", "\n");
  }
  static char buffer[kReportBufferSize];
  const int n = WriteMediaReport(container, buffer, kReportBufferSize, format);
  EXPECT_GE(n, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

MediaContainer* OpenAndScan(const std::string& fixture) {
  MediaContainer* container = OpenMediaContainer(std::string(KESTRO_TEST_DATA) + "/fixtures/" + fixture);
  if (container == nullptr) return nullptr;
  for (int steps = 0; StepMediaContainer(container) >= 0 && steps < 100000; ++steps) {
  }
  return container;
}

class MkvReport : public ::testing::TestWithParam<Case> {};

TEST_P(MkvReport, Whole) {
  const Case& c = GetParam();
  MediaContainer* container = OpenAndScan(c.fixture);
  ASSERT_NE(container, nullptr);
  EXPECT_STREQ(container->typeText, "mkv");
  testing::internal::CaptureStdout();
  const std::string report = ReportOf(container, c.format);
  testing::internal::GetCapturedStdout();
  CloseMediaContainer(container);
  if (std::getenv("KESTRO_WRITE_REPORTS") != nullptr) std::ofstream(ExpectedPath(c), std::ios::binary) << report;
  EXPECT_EQ(report, ReadWhole(ExpectedPath(c)));
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* fixture : {"mkv-h264-vorbis-srt.mkv", "mkv-x264-sar.mkv", "mkv-xvid-mp3.mkv", "mkv-vfr-hybrid.mkv",
                              "mkv-all-tracks.mkv", "mkv-tail.mkv", "mkv-pipe.mkv", "mkv-truncated.mkv",
                              "mkv-unlaced.mkv", "webm-vp8-vorbis.webm"})
    for (int format = 0; format < 5; ++format) cases.push_back({fixture, format});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MkvReport, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.fixture) + "_" + kFormatNames[info.param.format];
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Each report fills a fresh record, so the mismatch of the sample aspect ratio with
// the container's display size is printed once per report built.
TEST(MkvReportLines, MismatchOncePerReport) {
  MediaContainer* container = OpenAndScan("mkv-x264-sar.mkv");
  ASSERT_NE(container, nullptr);
  testing::internal::CaptureStdout();
  ReportOf(container, 0);
  ReportOf(container, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  CloseMediaContainer(container);
  const std::string line = "\tMISMATCH! 176x144 - 256x144 sar(64x45)\n";
  EXPECT_EQ(out, line + line);
}

}  // namespace
