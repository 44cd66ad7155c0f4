// Every report form of the Matroska and Ogg fixtures, whole, built in this process
// and compared with the texts in tests/report/expected/ (FIXTURE.FORM). After a
// deliberate change, KESTRO_WRITE_EXPECTED=1 rewrites those files for review.
//
// The Matroska texts are the reports as the console shows them: the file's path line
// (the path stands as FILE), what the reader prints while it reads, then the report;
// the creq element carries the file's size, and a list line ends in a tab and the
// path. The values in them were checked against independent tools (see
// tests/fixtures/make-fixtures.sh for how each file was made):
//   mkvinfo -s FILE          block counts, byte totals, first and last timestamps
//                            (track size = sum of the frame sizes, duration = last - first)
//   mkvmerge -J FILE         codec IDs, languages, track names, pixel and display sizes,
//                            channels, sampling rates, attachment sizes, date_utc,
//                            writing and muxing application, duration
//   ffmpeg -bsf:v trace_headers   sample aspect ratio 64:45 of the in-band SPS
//   grep -a XviD FILE        the XviD user-data text "XviD0069"
//   mediainfo FILE           the x264 settings (Encoded_Library_Settings, " / " for each
//                            blank), also where mkvmerge put them behind SPS and PPS
// The Ogg texts are the writers' reports alone; their values are checked against
// ogginfo, ogminfo and ffprobe by the fill tests (tests/media/OgmFillTest.cpp and
// tests/ogg). The real binary's own framing of a report is the driver tests' part.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "media/MediaContainer.h"
#include "media/MediaInfoStartup.h"
#include "platform/Console.h"
#include "report/ContainerReports.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

namespace {

const std::string kData = KESTRO_TEST_DATA;

struct Form {
  const char* suffix;
  int format;  // -1: the creq element
};
constexpr Form kForms[] = {{"detailed", 0}, {"kaldoc", 1}, {"short", 2}, {"list", 3}, {"creq", -1}};
constexpr int kListFormat = 3;

struct Golden {
  const char* fixture;
  bool asOnTheConsole;  // framed as the console shows it (see the top)
};

constexpr Golden kGoldens[] = {
    {"mkv-h264-vorbis-srt.mkv", true}, {"mkv-x264-sar.mkv", true},   {"mkv-xvid-mp3.mkv", true},
    {"mkv-vfr-hybrid.mkv", true},      {"mkv-all-tracks.mkv", true}, {"mkv-tail.mkv", true},
    {"mkv-pipe.mkv", true},            {"mkv-truncated.mkv", true},  {"mkv-unlaced.mkv", true},
    {"webm-vp8-vorbis.webm", true},    {"ogg-vorbis.ogg", false},    {"ogg-oggenc-comments.ogg", false},
    {"ogm-xvid-mp3-ac3-vorbis-srt.ogm", false}, {"ogg-theora-opus-flac.ogg", false},
    {"ogg-theora-vorbis.ogv", false},
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report of one form; `size` goes into the creq element when it is positive.
std::string Build(MediaContainer* container, int format, int64_t size) {
  if (format < 0) {
    TiXmlDocument doc;
    auto* file = new TiXmlElement("file");
    doc.LinkEndChild(file);
    if (size > 0) AddRawTextElement(file, "size", std::to_string(size));
    EXPECT_EQ(WriteMediaXml(container, file), 0);  // both types are ones the service takes
    return PrintXml(doc, " ", "\n");
  }
  std::string buffer(65536, '\0');
  const int n = WriteMediaReport(container, buffer.data(), static_cast<unsigned>(buffer.size()), format);
  EXPECT_GE(n, 0);
  return buffer.substr(0, static_cast<size_t>(n > 0 ? n : 0));
}

// Opens, steps to the end and reports the file as the file loop does, with what the
// reader prints on the way in front.
std::string ReportOf(const Golden& golden, const Form& form) {
  const std::string path = kData + "/fixtures/" + golden.fixture;
  testing::internal::CaptureStdout();
  MediaContainer* container = OpenMediaContainer(path);
  std::string report;
  if (container != nullptr) {
    while (StepMediaContainer(container) >= 0) {
    }
    report = Build(container, form.format, golden.asOnTheConsole ? std::filesystem::file_size(path) : 0);
  }
  ConsoleFlush();
  std::string text = testing::internal::GetCapturedStdout() + report;
  CloseMediaContainer(container);
  EXPECT_NE(container, nullptr) << path;
  if (golden.asOnTheConsole) {
    if (form.format != kListFormat)
      text = path + "\n" + text;
    else if (!report.empty())
      text += "\t" + path + "\n";
    text = testsupport::Replaced(text, path, "FILE");
  }
  return text;
}

class GoldenReports : public ::testing::TestWithParam<Golden> {
 protected:
  static void SetUpTestSuite() { MediaInfoStartup(); }
};

TEST_P(GoldenReports, EveryFormWhole) {
  const bool write = std::getenv("KESTRO_WRITE_EXPECTED") != nullptr;
  for (const Form& form : kForms) {
    const std::string path = kData + "/report/expected/" + GetParam().fixture + "." + form.suffix;
    const std::string report = ReportOf(GetParam(), form);
    if (write) {
      std::ofstream(path, std::ios::binary) << report;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(report, ReadWhole(path)) << form.suffix;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReports, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return testsupport::TestNameOfFixture(info.param.fixture);
                         });

}  // namespace

namespace {

// The reader's log lines go nowhere: on the console a file's report stands alone
// between its path line and the result line, also for a damaged file.
TEST(OggConsole, OnlyTheReportReachesTheConsole) {
  const std::string fixture = kData + "/fixtures/ogm-xvid-mp3-ac3-vorbis-srt.ogm";
  testsupport::RunRequest request;
  request.args = {"-w", fixture};
  const testsupport::RunResult whole = testsupport::RunKestro(request);
  const std::string head = fixture + "\n" + ReadWhole(kData + "/report/expected/ogm-xvid-mp3-ac3-vorbis-srt.ogm.detailed");
  EXPECT_EQ(whole.out.substr(0, head.size()), head);
  EXPECT_EQ(whole.out.substr(head.size()), testsupport::LastLine(whole.out) + "\n");
  EXPECT_EQ(testsupport::LastLine(whole.out).rfind("OK 0.34.00 - 080318 OK (", 0), 0u) << whole.out;
  EXPECT_EQ(whole.err, "");

  testsupport::TempDir dir;
  std::string bytes = ReadWhole(fixture);
  bytes.resize(bytes.size() / 2);
  for (size_t i = 3000; i < bytes.size(); i += 997) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  const std::string damaged = dir.Write("damaged.ogm", bytes);
  request.args = {"-w", damaged};
  const testsupport::RunResult result = testsupport::RunKestro(request);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::istringstream lines(result.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, damaged);
  std::vector<std::string> rest;
  while (std::getline(lines, line)) rest.push_back(line);
  ASSERT_GE(rest.size(), 2u);
  EXPECT_EQ(rest.back().rfind("OK 0.34.00 - 080318 OK (", 0), 0u) << result.out;
  for (size_t i = 0; i + 1 < rest.size(); ++i) EXPECT_EQ(rest[i].rfind(' ', 0), 0u) << rest[i];
}

}  // namespace
