// Every report form of the Ogg fixtures, whole. The values in them are checked
// against ogginfo, ogminfo and ffprobe by the fill tests (tests/media/OgmFillTest.cpp
// and tests/ogg); here the reports must come out exactly as in tests/report/expected.
// After a deliberate change, KESTRO_WRITE_EXPECTED=1 rewrites those files for review.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "media/MediaContainer.h"
#include "media/MediaInfoStartup.h"
#include "report/ContainerReports.h"
#include "report/XmlPrinter.h"

namespace {

const std::string kData = KESTRO_TEST_DATA;

struct Form {
  const char* suffix;
  int format;  // -1: the creq element
};
constexpr Form kForms[] = {{"detailed", 0}, {"kaldoc", 1}, {"short", 2}, {"list", 3}, {"creq", -1}};
constexpr const char* kFiles[] = {"ogg-vorbis.ogg", "ogg-oggenc-comments.ogg", "ogm-xvid-mp3-ac3-vorbis-srt.ogm",
                                  "ogg-theora-opus-flac.ogg"};

std::string Build(MediaContainer* container, int format) {
  if (format < 0) {
    TiXmlDocument doc;
    auto* file = new TiXmlElement("file");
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
  static void SetUpTestSuite() { MediaInfoStartup(); }
};

TEST_P(OggReports, EveryFormWhole) {
  MediaContainer* container = OpenMediaContainer(kData + "/fixtures/" + GetParam());
  ASSERT_NE(container, nullptr);
  while (StepMediaContainer(container) >= 0) {
  }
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
    EXPECT_EQ(report, expected.str()) << form.suffix;
  }
  CloseMediaContainer(container);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggReports, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
