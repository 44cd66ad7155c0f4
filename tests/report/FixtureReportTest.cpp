#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "XmlCheck.h"
#include "media/MediaContainer.h"
#include "report/ContainerReports.h"
#include "media/MediaInfoStartup.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

// Every report form through the real facade on committed fixtures. The media values
// are checked against what ffprobe says of each file, not byte for byte: the fill
// behind the facade may still change its texts.

namespace {

// Facts from `ffprobe -show_entries format=duration,size:stream=codec_type,width,height,
// r_frame_rate,sample_rate,channels -of compact` on each fixture.
struct FixtureFacts {
  const char* name;
  const char* type;      // sniffed container type
  int sendable;          // WriteMediaXml's result
  long long size;        // format size
  double duration;       // format duration, seconds
  int width, height;     // 0 without video
  const char* fps;       // r_frame_rate as the reports print it
  int channels;
  int sampleRate;
  int subtitles;         // subtitle streams
};

constexpr FixtureFacts kFixtures[] = {
    {"avi-xvid-mp3.avi", "avi", 0, 23920, 1.1, 160, 120, "10", 1, 44100, 0},
    {"mp4-h264-aac.mp4", "mp4", 0, 14353, 1.0, 160, 120, "10", 1, 48000, 1},
    {"mp3-id3v2.mp3", "...", 1, 5199, 1.152, 0, 0, "", 1, 8000, 0},
};

// Test names show the fixture, not the bytes of the record.
void PrintTo(const FixtureFacts& facts, std::ostream* out) { *out << facts.name; }

class FixtureReport : public ::testing::TestWithParam<FixtureFacts> {
 protected:
  // As the program does at start: the library's options before the first file.
  static void SetUpTestSuite() { MediaInfoStartup(); }
  void SetUp() override {
    const std::string path = testsupport::FixturePath(GetParam().name);
    container = OpenMediaContainer(path);
    ASSERT_NE(container, nullptr) << path;
    for (int steps = 0; StepMediaContainer(container) >= 0 && steps < 10000; ++steps) {
    }
  }
  void TearDown() override { CloseMediaContainer(container); }

  std::string Report(int format) {
    static char buffer[kReportBufferSize];
    const int n = WriteMediaReport(container, buffer, kReportBufferSize, format);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 65535);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  static void ExpectHas(const std::string& text, const std::string& piece) {
    EXPECT_NE(text.find(piece), std::string::npos) << "missing \"" << piece << "\" in:\n" << text;
  }

  std::string Size() const { return std::to_string(GetParam().size); }
  std::string Resolution() const { return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height); }

  MediaContainer* container = nullptr;
};

TEST_P(FixtureReport, Detailed) {
  const FixtureFacts& f = GetParam();
  const std::string report = Report(0);
  // One second of media in every fixture.
  EXPECT_EQ(report.rfind(" Duration: 00:00:01 (", 0), 0u) << report;
  if (f.width > 0) {
    ExpectHas(report, " Track #1: video");
    ExpectHas(report, "  reso: " + Resolution());
    ExpectHas(report, "  fram: " + std::string(f.fps) + " fps\n  rate: ");
  }
  ExpectHas(report, std::string(f.width > 0 ? " Track #2:" : " Track #1:") + " audio");
  ExpectHas(report, "  chan: " + std::to_string(f.channels) + " -> ");
  ExpectHas(report, "  samp: " + std::to_string(f.sampleRate) + " Hz\n  rate: ");
  if (f.subtitles > 0) ExpectHas(report, " subtitles\n  lang: ");
  ExpectHas(report, " Sizes: (check sanity)\n  disk: ");
  ExpectHas(report, " (" + Size() + ")\n  trac: ");
  ExpectHas(report, "  tdif: ");
  ExpectHas(report, "  bdif: ");
  EXPECT_EQ(report.back(), '\n');
}

TEST_P(FixtureReport, Short) {
  const FixtureFacts& f = GetParam();
  const std::string report = Report(2);
  EXPECT_EQ(report.rfind(" 0.D: 00:00:01 (", 0), 0u) << report;
  if (f.width > 0) {
    ExpectHas(report, "\n 1.V: " + Resolution() + " (");
    ExpectHas(report, " kbps " + std::string(f.fps) + " fps  [");
    ExpectHas(report, "\n 2.A: ");
  } else {
    ExpectHas(report, "\n 1.A: ");
  }
  ExpectHas(report, f.channels == 1 ? " kbps Mono  [" : " kbps Stereo  [");
  if (f.subtitles > 0) ExpectHas(report, ".S: ");
}

TEST_P(FixtureReport, List) {
  const FixtureFacts& f = GetParam();
  const std::string report = Report(3);
  if (f.width == 0) {
    EXPECT_EQ(report, "");
    return;
  }
  EXPECT_EQ(report.find('\n'), std::string::npos);
  ExpectHas(report, "\t" + Resolution() + "\t0x0\t");
}

TEST_P(FixtureReport, Kaldoc) {
  const FixtureFacts& f = GetParam();
  const std::string report = Report(1);
  EXPECT_TRUE(IsWellFormedXml(report));
  EXPECT_EQ(report.rfind("<kaldoc version=\"2\" code=\"0\">\n\t<ext>" + std::string(f.type) + "</ext>\n", 0), 0u)
      << report;
  if (f.width > 0) {
    ExpectHas(report, "\t\t<pre>" + Resolution() + "</pre>\n");
    ExpectHas(report, "\t\t<fps>" + std::string(f.fps) + "</fps>\n");
  }
  ExpectHas(report, "\" value=\"" + std::to_string(f.channels) + "\">");
  ExpectHas(report, "\t\t<sam>" + std::to_string(f.sampleRate) + "</sam>\n");
  EXPECT_EQ(report.substr(report.size() - 10), "</kaldoc>\n");
}

TEST_P(FixtureReport, Creq) {
  const FixtureFacts& f = GetParam();
  TiXmlDocument doc;
  auto* file = new TiXmlElement("file");
  doc.LinkEndChild(file);
  AddRawTextElement(file, "size", Size());
  EXPECT_EQ(WriteMediaXml(container, file), f.sendable);
  const std::string report = PrintXml(doc, " ", "\n");
  const std::string compact = PrintXml(doc, "", "");
  EXPECT_TRUE(IsWellFormedXml(report));
  EXPECT_TRUE(IsWellFormedXml(compact));

  // Read back what a peer would see.
  TiXmlDocument parsed;
  parsed.Parse(compact.c_str());
  ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
  const TiXmlElement* pelm = parsed.RootElement()->FirstChildElement("pelm");
  ASSERT_NE(pelm, nullptr) << report;
  EXPECT_EQ(pelm->Attribute("rcode"), nullptr);
  EXPECT_STREQ(pelm->FirstChildElement("extension")->GetText(), f.type);
  EXPECT_NEAR(std::atof(pelm->FirstChildElement("duration")->GetText()), f.duration, 0.05);
  const TiXmlElement* video = pelm->FirstChildElement("video");
  if (f.width > 0) {
    ASSERT_NE(video, nullptr) << report;
    const TiXmlElement* res = video->FirstChildElement("res_p");
    ASSERT_NE(res, nullptr) << report;
    EXPECT_EQ(std::string(res->Attribute("width")), std::to_string(f.width));
    EXPECT_EQ(std::string(res->Attribute("height")), std::to_string(f.height));
    EXPECT_STREQ(video->FirstChildElement("fps")->GetText(), (std::string(f.fps) + ".000").c_str());
  } else {
    EXPECT_EQ(video, nullptr);
  }
  const TiXmlElement* audio = pelm->FirstChildElement("audio");
  ASSERT_NE(audio, nullptr) << report;
  EXPECT_EQ(std::atoi(audio->FirstChildElement("channels")->GetText()), f.channels);
  EXPECT_EQ(std::atof(audio->FirstChildElement("sampling_rate")->GetText()), f.sampleRate);
  EXPECT_EQ(pelm->FirstChildElement("subtitles") != nullptr, f.subtitles > 0);
}

TEST_P(FixtureReport, AudioTags) {
  const FixtureFacts& f = GetParam();
  TiXmlElement ostfile("ostfile");
  EXPECT_EQ(WriteMediaAudioXml(container, &ostfile), 0);
  const std::string compact = PrintXml(ostfile, "", "");
  EXPECT_TRUE(IsWellFormedXml(compact));
  ExpectHas(compact, "<channels>" + std::to_string(f.channels) + "</channels><sampling_rate>" +
                         std::to_string(f.sampleRate) + ".000</sampling_rate>");
  EXPECT_EQ(compact.find("<res_p"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReport, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureFacts>& info) {
                           return testsupport::TestNameOfFixture(info.param.name);
                         });

// The tags ffprobe lists for the mp3 fixture (`ffprobe -show_entries format_tags`),
// each in its CDATA element.
TEST(FixtureAudioTags, Id3v2TagsOfTheMp3) {
  // Before the first analysis, which starts the library's worker with the options.
  MediaInfoStartup();
  MediaContainer* container = OpenMediaContainer(testsupport::FixturePath("mp3-id3v2.mp3"));
  ASSERT_NE(container, nullptr);
  StepMediaContainer(container);
  TiXmlElement ostfile("ostfile");
  EXPECT_EQ(WriteMediaAudioXml(container, &ostfile), 0);
  CloseMediaContainer(container);
  const std::string compact = PrintXml(ostfile, "", "");
  for (const char* piece :
       {"<song_title><![CDATA[Song]]></song_title><album><![CDATA[Record]]></album>"
        "<artist><![CDATA[Singer]]></artist><composer><![CDATA[Writer]]></composer>"
        "<genre><![CDATA[Jazz]]></genre><year><![CDATA[2001]]></year>"
        "<track_number><![CDATA[3]]></track_number><total_track_number><![CDATA[12]]></total_track_number>"
        "<disk_number><![CDATA[1]]></disk_number><total_disk_number><![CDATA[2]]></total_disk_number>",
        "<copyright><![CDATA[Owner]]></copyright>"}) {
    EXPECT_NE(compact.find(piece), std::string::npos) << compact;
  }
}

}  // namespace

// More than two channels make an extensible wave header, whose codec the library
// names by a GUID; the reports name it by its format tag as for any other header
// (ffprobe: codec_tag 0x2000 for the AC3 track, 0x0001 for the 24-bit PCM).
TEST(ExtensibleWave, CodecsAreNamedByTheirFormatTag) {
  MediaInfoStartup();
  struct Case {
    const char* name;
    const char* detailed;
    const char* twocc;
    int sendable;  // a wave file's type "..." is not sent, its element is made all the same
  };
  const Case cases[] = {
      {"avi-dx50-ac3-51.avi", "  codc: 2000 -> AC3 (2)\n  chan: 6 -> 5.1 Surround\n", "<twocc>2000</twocc>", 0},
      {"wav-pcm24-51.wav", "  codc: 1 -> PCM (10)\n  chan: 6 -> 5.1 Surround\n", "<twocc>1</twocc>", 1},
  };
  for (const Case& c : cases) {
    MediaContainer* container = OpenMediaContainer(testsupport::FixturePath(c.name));
    ASSERT_NE(container, nullptr) << c.name;
    // Stepped to the end as the file loop does: the AVI's sizes come from its chunks.
    while (StepMediaContainer(container) >= 0) {
    }
    static char buffer[kReportBufferSize];
    const int n = WriteMediaReport(container, buffer, kReportBufferSize, 0);
    const std::string report(buffer, static_cast<size_t>(std::max(n, 0)));
    EXPECT_NE(report.find(c.detailed), std::string::npos) << c.name << ":\n" << report;
    EXPECT_EQ(report.find("Codec not recognized."), std::string::npos) << report;
    TiXmlElement file("file");
    EXPECT_EQ(WriteMediaXml(container, &file), c.sendable) << c.name;
    EXPECT_NE(PrintXml(file, "", "").find(c.twocc), std::string::npos) << PrintXml(file, "", "");
    CloseMediaContainer(container);
  }
}
