/*
 * Tests WriteMediaXml, WriteMediaAudioXml and ReportText against FakeContainer inputs. They check
 * the exact element order, the pruning of absent values, the return code, and that the output
 * stays well formed however hostile the texts are. CreqDocument mirrors the file element the
 * driver builds: a raw size first, then the container's pelm element, and it keeps the writer's
 * return value. Expected strings are compact prints, so tag order and attributes are pinned byte
 * for byte, while the indented report forms are checked with xmllint.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "Records.h"
#include "XmlCheck.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"

namespace {

// The "file" document the driver builds, with the container's element added.
struct CreqDocument {
  // The document owns file once it is linked, and the writer appends under it, so size always
  // comes before pelm.
  explicit CreqDocument(MediaContainer* container) {
    file = new TiXmlElement("file");
    doc.LinkEndChild(file);
    AddRawTextElement(file, "size", "247000000");
    // Per the tests below, this is 0 for a recognized container type, 1 when the type is unknown
    // but pelm was still written, and -1 for a null argument.
    result = WriteMediaXml(container, file);
  }
  std::string Report() const { return PrintXml(doc, " ", "\n"); }
  std::string Compact() const { return PrintXml(doc, "", ""); }

  TiXmlDocument doc;
  TiXmlElement* file = nullptr;
  int result = 0;
};

TEST(CreqReport, FeatureFile) {
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  CreqDocument creq(&c);
  EXPECT_EQ(creq.result, 0);
  // The expected text fixes the writer's element order, and the tracks differ: video places its
  // title first, while audio puts it after duration. A title containing markup is escaped like any
  // other text.
  EXPECT_EQ(creq.Report(),
            "<file>\n"
            " <size>247000000</size>\n"
            " <pelm>\n"
            "  <duration>1325.480</duration>\n"
            "  <extension>mkv</extension>\n"
            "  <date>47d8a1c3</date>\n"
            "  <app>mkvmerge v2.0.2</app>\n"
            "  <lib>libebml v0.7.7 + libmatroska v0.8.1</lib>\n"
            "  <video>\n"
            "   <title>Main &amp; &lt;video&gt;</title>\n"
            "   <size>183000000</size>\n"
            "   <duration>1325.480</duration>\n"
            "   <identifier>V_MPEG4/ISO/AVC</identifier>\n"
            "   <fps>23.976</fps>\n"
            "   <encoder>x264 core 54</encoder>\n"
            "   <settings>cabac=1 ref=3</settings>\n"
            "   <private>fps(max=23.976,min=23.976)</private>\n"
            "   <sample_count>31780</sample_count>\n"
            "   <res_p width=\"704\" height=\"396\" />\n"
            "   <res_d width=\"853\" height=\"480\" />\n"
            "  </video>\n"
            "  <audio default=\"1\">\n"
            "   <size>63623040</size>\n"
            "   <duration>1325.500</duration>\n"
            "   <title>Surround</title>\n"
            "   <language>jpn</language>\n"
            "   <identifier>A_AC3</identifier>\n"
            "   <channels>6</channels>\n"
            "   <sampling_rate>48000.000</sampling_rate>\n"
            "  </audio>\n"
            "  <subtitles>\n"
            "   <size>30211</size>\n"
            "   <language>eng</language>\n"
            "   <identifier>S_TEXT/UTF8</identifier>\n"
            "  </subtitles>\n"
            " </pelm>\n"
            "</file>\n");
  EXPECT_TRUE(IsWellFormedXml(creq.Report()));
  const std::string compact = creq.Compact();
  // The compact form has no newline anywhere. Only its start is compared, since the rest repeats
  // the report.
  EXPECT_EQ(compact.find('\n'), std::string::npos);
  EXPECT_EQ(compact.substr(0, 60), "<file><size>247000000</size><pelm><duration>1325.480</durati");
  EXPECT_TRUE(IsWellFormedXml(compact));
}

TEST(CreqReport, ReturnCodeRatesSizesAndTheDefaultFlag) {
  // The extra -6 shows up as the rcode attribute on pelm in the expected text.
  FakeContainer c(FillSuspicious, kSuspiciousSize, kTypeMkv, -6);
  CreqDocument creq(&c);
  EXPECT_EQ(creq.result, 0);
  // Negative fps values survive because only zero is dropped, and 5000000000 needs the 64-bit
  // helper. res_d keeps its zero height, the second video lacks size and duration, and 48000.699
  // shows the float rounded to three decimals.
  EXPECT_EQ(creq.Compact(),
            "<file><size>247000000</size><pelm rcode=\"-6\"><extra_size>150000</extra_size>"
            "<duration>600.000</duration><extension>mkv</extension>"
            "<video><size>5000000000</size><duration>600.600</duration><identifier>V_MS/VFW/FOURCC</identifier>"
            "<fourcc>XVID</fourcc><fps>-1.000</fps><res_p width=\"720\" height=\"480\" />"
            "<res_d width=\"853\" height=\"0\" /></video>"
            "<audio default=\"1\"><size>7200000</size><identifier>A_AC3</identifier><channels>6</channels>"
            "<sampling_rate>48000.699</sampling_rate></audio>"
            "<video><identifier>V_MPEG4/ISO/AVC</identifier><fps>-2.000</fps>"
            "<res_p width=\"320\" height=\"240\" /></video></pelm></file>");
  EXPECT_TRUE(IsWellFormedXml(creq.Report()));
}

TEST(CreqReport, AllTrackValuesAndNotes) {
  FakeContainer c(
      [](pelm::FileInfo& info) {
        info.chapterCount = 4;
        pelm::TrackVideo& v = AddVideo(info);
        v.bitrate = 800000;
        v.codec = "XVID";
        v.chroma = "4:2:0";
        v.structure = "Progressive";
        v.aspectRatio = 1.778f;
        v.notes = {"timecodes differ", "aspect | differs"};
        pelm::TrackAudio& a = AddAudio(info);
        a.bitrate = 128000;
        a.codec = "55";
        a.mode = "VBR";
        a.sampleCount = 1000;
        a.notes = {"gap"};
        pelm::TrackSubtitle& s = AddSubtitle(info);
        s.isDefault = true;
        s.title = "Signs";
      },
      1000, kTypeAvi);
  CreqDocument creq(&c);
  // Video writes fourcc before its notes, while audio writes twocc after them. The pipe in a note
  // is escaped as in any text, and a default subtitle gets default="1".
  EXPECT_EQ(creq.Compact(),
            "<file><size>247000000</size><pelm><extension>avi</extension><chapters>4</chapters>"
            "<video><bitrate>800000</bitrate><fourcc>XVID</fourcc>"
            "<private><li>timecodes differ</li><li>aspect &#124; differs</li></private>"
            "<chroma>4:2:0</chroma><structure>Progressive</structure><ar>1.778</ar></video>"
            "<audio><bitrate>128000</bitrate><private>gap</private><twocc>55</twocc><mode>VBR</mode>"
            "<sample_count>1000</sample_count></audio>"
            "<subtitles default=\"1\"><title>Signs</title></subtitles></pelm></file>");
  EXPECT_TRUE(IsWellFormedXml(creq.Report()));
}

TEST(CreqReport, UnknownTypeIsCompleteButNotSendable) {
  FakeContainer c([](pelm::FileInfo& info) { info.duration = 1; }, 1000, kTypeUnknown);
  CreqDocument creq(&c);
  // An unknown type still yields a complete pelm element with ... as its extension, but the return
  // value is 1 instead of 0.
  EXPECT_EQ(creq.result, 1);
  EXPECT_EQ(creq.Compact(),
            "<file><size>247000000</size><pelm><duration>1.000</duration><extension>...</extension></pelm></file>");
  // Each of these eight types returns 0, even with an empty file info.
  for (const char* type : {kTypeAvi, kTypeMkv, kTypeOgm, kTypeMov, kTypeMp4, kTypeMpg, kTypeRm, kTypeWmv}) {
    FakeContainer sendable([](pelm::FileInfo&) {}, 1000, type);
    EXPECT_EQ(CreqDocument(&sendable).result, 0) << type;
  }
}

TEST(CreqReport, NullParentOrContainer) {
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  // A null parent returns -1, and the container's fills count stays 0.
  EXPECT_EQ(WriteMediaXml(&c, nullptr), -1);
  EXPECT_EQ(c.fills, 0);
  TiXmlElement parent("file");
  // A null container returns -1 and leaves the parent with no children.
  EXPECT_EQ(WriteMediaXml(nullptr, &parent), -1);
  EXPECT_EQ(parent.FirstChild(), nullptr);
}

// A title made to break out of its element arrives as one escaped text.
TEST(CreqReport, HostileTitleStaysText) {
  // The title packs every escape case at once: ampersand, pipe, brackets, a CDATA end marker, a
  // closing tag, and a CR LF that becomes one space.
  const std::string title = "A & B | <x> ]]> </title><evil/>\r\nnext";
  FakeContainer c(
      [&title](pelm::FileInfo& info) {
        pelm::TrackVideo& v = AddVideo(info);
        v.title = title;
        // The encoder looks like a CDATA section but must arrive as plain text.
        v.encoder = "<![CDATA[x]]>";
      },
      1000, kTypeMkv);
  CreqDocument creq(&c);
  const std::string compact = creq.Compact();
  EXPECT_NE(compact.find("<title>A &amp; B &#124; &lt;x&gt; ]]&gt; &lt;/title&gt;&lt;evil/&gt; next</title>"),
            std::string::npos)
      << compact;
  // No double escaping: each ampersand becomes an entity exactly once.
  EXPECT_EQ(compact.find("&amp;amp;"), std::string::npos);
  EXPECT_TRUE(IsWellFormedXml(compact));
  EXPECT_TRUE(IsWellFormedXml(creq.Report()));

  // Read back, the video element holds just its two texts.
  TiXmlDocument parsed;
  parsed.Parse(compact.c_str());
  ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
  const TiXmlElement* video = parsed.RootElement()->FirstChildElement("pelm")->FirstChildElement("video");
  ASSERT_NE(video, nullptr);
  int children = 0;
  for (const TiXmlElement* e = video->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) ++children;
  EXPECT_EQ(children, 2);
  // GetText returns the unescaped text, equal to the input except that the CR LF is now a single
  // space.
  EXPECT_STREQ(video->FirstChildElement("title")->GetText(), "A & B | <x> ]]> </title><evil/> next");
  EXPECT_STREQ(video->FirstChildElement("encoder")->GetText(), "<![CDATA[x]]>");
}

TEST(AudioTagXml, AudioValuesThenTagsInWireOrder) {
  FakeContainer c(
      [](pelm::FileInfo& info) {
        // Expected order: duration, then each audio track's values in turn (the video is skipped),
        // then the tags, each in its own CDATA section.
        info.duration = 245.3f;
        AddVideo(info).codec = "XVID";  // passed over
        pelm::TrackAudio& a = AddAudio(info);
        a.bitrate = 192000;
        a.codec = "MPA1L3";
        a.channels = 2;
        a.rate = 44100;
        pelm::TrackAudio& b = AddAudio(info);
        b.codec = "MPA1L3";
        b.mode = "VBR";
        info.tags.songTitle = "Rock & <Roll>";
        info.tags.artist = "The ]]> Band";
        info.tags.album = "First";
        info.tags.year = "1999";
        info.tags.trackNumber = "3";
        info.tags.totalTrackNumber = "12";
        info.tags.encodedBy = "LAME 3.97";
      },
      1000, kTypeUnknown);
  TiXmlElement ostfile("ostfile");
  // Unlike WriteMediaXml, an unknown container type still returns 0 here.
  EXPECT_EQ(WriteMediaAudioXml(&c, &ostfile), 0);
  const std::string compact = PrintXml(ostfile, "", "");
  // The tags follow a fixed order, not the order they were set: song title, album, artist, year,
  // track number, total, encoded by. The ]]> in artist is split as WrapCdata splits it.
  EXPECT_EQ(compact,
            "<ostfile><duration>245.300</duration>"
            "<bitrate>192000</bitrate><twocc>MPA1L3</twocc><channels>2</channels>"
            "<sampling_rate>44100.000</sampling_rate>"
            "<twocc>MPA1L3</twocc><mode>VBR</mode>"
            "<song_title><![CDATA[Rock & <Roll>]]></song_title><album><![CDATA[First]]></album>"
            "<artist><![CDATA[The ]]]]><![CDATA[> Band]]></artist><year><![CDATA[1999]]></year>"
            "<track_number><![CDATA[3]]></track_number><total_track_number><![CDATA[12]]></total_track_number>"
            "<encoded_by><![CDATA[LAME 3.97]]></encoded_by></ostfile>");
  EXPECT_TRUE(IsWellFormedXml(compact));
  EXPECT_TRUE(IsWellFormedXml(PrintXml(ostfile, " ", "\n")));

  // A null parent or a null container returns -1, as with WriteMediaXml.
  EXPECT_EQ(WriteMediaAudioXml(&c, nullptr), -1);
  EXPECT_EQ(WriteMediaAudioXml(nullptr, &ostfile), -1);
}

TEST(KaldocReport, WellFormedWhenTextsHoldNoMarkup) {
  FakeContainer c(FillTwoVideos, kTwoVideosSize, kTypeAvi, 2);
  // ReportText builds the whole report text from a container; here none of the texts hold markup.
  EXPECT_TRUE(IsWellFormedXml(ReportText(c, 1)));
  FakeContainer odd(FillSuspicious, kSuspiciousSize, kTypeMkv, -6);
  EXPECT_TRUE(IsWellFormedXml(ReportText(odd, 1)));
}

TEST(KaldocReport, WellFormedWhateverTheTextsHold) {
  FakeContainer feature(FillFeatureFile, kFeatureFileSize, kTypeMkv);  // a title "Main & <video>"
  EXPECT_TRUE(IsWellFormedXml(ReportText(feature, 1)));
  FakeContainer hostile(
      [](pelm::FileInfo& info) {
        pelm::TrackVideo& v = AddVideo(info);
        v.title = "</nam><evil/>";
        v.codec = "X\x01D";
        v.encoder = "LAME3.100UUUU\x03\x04";
        pelm::TrackAudio& a = AddAudio(info);
        a.title = "Tom & Jerry \xFF";
        a.codec = "55";
        pelm::TrackSubtitle& s = AddSubtitle(info);
        s.codecId = "S_TEXT/<UTF8>";
      },
      1000, kTypeMkv);
  const std::string report = ReportText(hostile, 1);
  EXPECT_TRUE(IsWellFormedXml(report));
  // The tab indent and the nam and pri names come from ReportText's own layout; the injected tags
  // must arrive escaped.
  EXPECT_NE(report.find("\t\t<nam>&lt;/nam&gt;&lt;evil/&gt;</nam>\n"), std::string::npos) << report;
  // Each of the two control bytes becomes the same three-byte sequence, so bad bytes are replaced
  // rather than dropped.
  EXPECT_NE(report.find("\t\t<pri>LAME3.100UUUU\xEF\xBF\xBD\xEF\xBF\xBD</pri>\n"), std::string::npos) << report;
  // The lone 0xFF byte, which is not valid UTF-8, is replaced by that same sequence.
  EXPECT_NE(report.find("\t\t<nam>Tom &amp; Jerry \xEF\xBF\xBD</nam>\n"), std::string::npos) << report;
}

}  // namespace
