// Every report form of the Ogg fixtures, whole. The values in them are checked
// against ogginfo, ogminfo and ffprobe by the fill tests (tests/media/OgmFillTest.cpp
// and tests/ogg); here the reports must come out exactly as in tests/report/expected.
// After a deliberate change, KESTRO_WRITE_EXPECTED=1 rewrites those files for review.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <string>

#include "media/MediaContainer.h"
#include "media/MediaInfoStartup.h"
#include "report/ContainerReports.h"
#include "report/XmlPrinter.h"
#include "TestSupport.h"

namespace {

// Root of the test data tree, fixed at build time; fixtures are read from its fixtures folder and
// the pinned reports from report/expected.
const std::string kData = KESTRO_TEST_DATA;

// One report form: the suffix ends the expected file's name, and the format is passed to
// WriteMediaReport or, when negative, selects the XML path in Build.
struct Form {
  const char* suffix;
  int format;  // -1: the creq element
};
constexpr Form kForms[] = {{"detailed", 0}, {"kaldoc", 1}, {"short", 2}, {"list", 3}, {"creq", -1}};
// Each entry becomes one test instance and also starts the expected file names, for example
// "ogg-vorbis.ogg.short" for the short form.
constexpr const char* kFiles[] = {"ogg-vorbis.ogg", "ogg-oggenc-comments.ogg", "ogm-xvid-mp3-ac3-vorbis-srt.ogm",
                                  "ogg-theora-opus-flac.ogg", "ogg-theora-vorbis.ogv"};

// Renders one form to a string, either as the media XML under a new "file" element, printed with a
// one-space indent and newline line ends, or as the text report that WriteMediaReport writes into
// a 64 KiB buffer. Its return value is the byte count, so a negative result fails the check and
// yields an empty string.
std::string Build(MediaContainer* container, int format) {
  if (format < 0) {
    TiXmlDocument doc;
    auto* file = new TiXmlElement("file");
    // LinkEndChild hands ownership of the element to the document, which deletes it when it goes
    // out of scope.
    doc.LinkEndChild(file);
    EXPECT_EQ(WriteMediaXml(container, file), 0);  // "ogm" is a type the service takes
    return PrintXml(doc, " ", "\n");
  }
  std::string buffer(65536, '\0');
  const int n = WriteMediaReport(container, buffer.data(), static_cast<unsigned>(buffer.size()), format);
  EXPECT_GE(n, 0);
  return buffer.substr(0, static_cast<size_t>(n > 0 ? n : 0));
}

class OggReports : public ::testing::TestWithParam<const char*> {
 protected:
  // Runs once, before the first instance opens a container.
  static void SetUpTestSuite() { MediaInfoStartup(); }
};

TEST_P(OggReports, EveryFormWhole) {
  MediaContainer* container = OpenMediaContainer(kData + "/fixtures/" + GetParam());
  ASSERT_NE(container, nullptr);
  // The container is stepped until StepMediaContainer returns a negative value, so every form
  // reports on the fully read file rather than a partial one.
  while (StepMediaContainer(container) >= 0) {
  }
  // When the variable is set, each form overwrites its expected file and no comparison is made.
  const bool write = std::getenv("KESTRO_WRITE_EXPECTED") != nullptr;
  for (const Form& form : kForms) {
    const std::string path = kData + "/report/expected/" + GetParam() + "." + form.suffix;
    const std::string report = Build(container, form.format);
    if (write) {
      std::ofstream(path, std::ios::binary) << report;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    // Byte-for-byte comparison; the suffix in the message tells which form differed.
    EXPECT_EQ(report, expected.str()) << form.suffix;
  }
  CloseMediaContainer(container);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggReports, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Instance names are the file names with every non-alphanumeric
                           // character turned into an underscore, so "ogg-vorbis.ogg" becomes
                           // "ogg_vorbis_ogg", which gtest accepts as a name.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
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
  std::ifstream in(kData + "/report/expected/ogm-xvid-mp3-ac3-vorbis-srt.ogm.detailed", std::ios::binary);
  std::stringstream detailed;
  detailed << in.rdbuf();
  // Standard output must begin with the fixture path on its own line, followed by exactly the
  // pinned detailed report.
  const std::string head = fixture + "\n" + detailed.str();
  EXPECT_EQ(whole.out.substr(0, head.size()), head);
  // After the report only the final line may remain, so no other output can sit between them.
  EXPECT_EQ(whole.out.substr(head.size()), testsupport::LastLine(whole.out) + "\n");
  // Passing 0 as the start position to rfind makes this a prefix test of the last line.
  EXPECT_EQ(testsupport::LastLine(whole.out).rfind("OK 0.34.00 - 080318 OK (", 0), 0u) << whole.out;
  EXPECT_EQ(whole.err, "");

  testsupport::TempDir dir;
  std::ifstream source(fixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  // The damaged copy keeps only the first half of the fixture and flips bits with 0x5A in every
  // 997th byte from offset 3000 on, at 3000, 3997, 4994 and so on.
  bytes.resize(bytes.size() / 2);
  for (size_t i = 3000; i < bytes.size(); i += 997) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  const std::string damaged = dir.Write("damaged.ogm", bytes);
  request.args = {"-w", damaged};
  const testsupport::RunResult result = testsupport::RunKestro(request);
  // A damaged file still ends with exit code 0 and nothing on standard error.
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
  // Every line between the path line and the result line must start with a space, as report lines
  // do, so any other line printed there fails.
  for (size_t i = 0; i + 1 < rest.size(); ++i) EXPECT_EQ(rest[i].rfind(' ', 0), 0u) << rest[i];
}

}  // namespace
