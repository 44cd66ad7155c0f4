/*
 * Renders whole text reports from hand-made records in the detailed, kaldoc, short and list
 * formats and compares them with texts worked out by hand. It also pins WriteMediaReport's buffer
 * rules. Each FakeContainer takes a fill function, a disk size, a container type and optionally a
 * return code. That code appears as a warning line or as the kaldoc code attribute. One stream
 * carries its number format through the whole report, so the expected digits depend on track
 * order. Moving a track or a size line changes how later values print.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "Records.h"
#include "report/ReportWriters.h"

// Whole reports of hand-made records. The expected texts were worked out by hand from
// the record values; they pin where the stream's number format changes.

namespace {

// These are the format numbers WriteMediaReport takes. Other values such as 4, 7 and -1 are
// refused with -3.
enum Format { Detailed = 0, Kaldoc = 1, Short = 2, List = 3 };

TEST(DetailedReport, FeatureFile) {
  // Worked numbers: the video's rate is 183000000 bytes × 8 / 1325.48 s = 1104.51 kbps. trac is
  // the sum of the track sizes, 183000000 + 63623040 + 30211 = 246653251. tdif is the disk size
  // minus trac, 247000000 − 246653251 = 346749, or 0.14 %.
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  // The first block prints in general notation; its size line switches to two
  // decimals, which the audio block's kbps and seconds then carry.
  EXPECT_EQ(ReportText(c, Detailed),
            " Duration: 00:22:05 (1325.48)\n"
            " Track #1: video (Main & <video>)\n"
            "  lang: Unknown (1)\n"
            "  codc: V_MPEG4/ISO/AVC (x264 core 54) -> H264/AVC (22)\n"
            "  reso: 704x396 (853x480) -> Unknown (aka not common)\n"
            "  fram: 23.976 fps\n"
            "  rate: 1105 kbps (1104.51)\n"
            "  dura: 00:22:05 (1325.48)\n"
            "  size: 174.52 MB (183000000)\n"
            " Track #2: default audio (Surround)\n"
            "  lang: jpn -> Japanese (2)\n"
            "  codc: A_AC3 -> AC3 (2)\n"
            "  chan: 6 -> 5.1 Surround\n"
            "  samp: 48000 Hz\n"
            "  rate: 384 kbps (383.99)\n"
            "  dura: 00:22:06 (1325.50)\n"
            "  size: 60.68 MB (63623040)\n"
            " Track #3: subtitles\n"
            "  lang: eng -> English (4)\n"
            "  type: S_TEXT/UTF8 -> SRT (3)\n"
            "  size: 29.50 KB (30211)\n"
            " Sizes: (check sanity)\n"
            "  disk: 235.56 MB (247000000)\n"
            "  trac: 235.23 MB (246653251) [based on track size]\n"
            "  bitr: 235.20 MB (246622031) [based on bitrate]\n"
            "  tdif: 338.62 KB (346749) 0.14%\n"
            "  bdif: 369.11 KB (377968) 0.15%\n");
  // The fill function ran exactly once while the report was built.
  EXPECT_EQ(c.fills, 1);
}

TEST(DetailedReport, LaterVideoBlocksPrintSixDecimals) {
  // Audio runs at 9600000 × 8 / 600 s = 128 kbps and the first video at 800 kbps. The bitrate
  // estimate is (128 + 800 + 512) kbps × 599.5 s / 8 = 107910000 bytes. The second video has no
  // size, so trac counts only 69600000. tdif gives 20400000 / 90000000 = 22.666 %, cut to 22.66.
  FakeContainer c(FillTwoVideos, kTwoVideosSize, kTypeAvi);
  // The audio block comes first, so its kbps is in general notation (128); the video
  // blocks after the first size line set precision 6 in fixed notation.
  EXPECT_EQ(ReportText(c, Detailed),
            " Duration: 00:10:00 (600)\n"
            " Track #1: audio\n"
            "  lang: Unknown (1)\n"
            "  codc: 55 -> MP3 VBR (6)\n"
            "  chan: 2 -> Stereo\n"
            "  samp: 44100 Hz\n"
            "  rate: 128 kbps (128)\n"
            "  dura: 00:10:00 (600)\n"
            "  size: 9.16 MB (9600000)\n"
            " Track #2: video\n"
            "  lang: Unknown (1)\n"
            "  codc: XVID -> XviD (17)\n"
            "  reso: 640x480 -> 4:3\n"
            "  fram: 23.976000 fps\n"
            "  rate: 800 kbps (800.000000)\n"
            "  dura: 00:10:00 (600.000000)\n"
            "  size: 57.22 MB (60000000)\n"
            " Track #3: video\n"
            "  lang: Unknown (1)\n"
            "  codc: DX50 (DivX503b1393p) -> DivX5/6 (7)\n"
            "  reso: 720x576 (1.78) -> 16:9 anamorphic\n"
            "  fram: 25.000000 fps\n"
            "  rate: 512 kbps (512.000000)\n"
            "  dura: 00:10:00 (599.500000)\n"
            "  size: 0.00 B (0)\n"
            " Sizes: (check sanity)\n"
            "  disk: 85.83 MB (90000000)\n"
            "  trac: 66.38 MB (69600000) [based on track size]\n"
            "  bitr: 102.91 MB (107910000) [based on bitrate]\n"
            "  tdif: 19.45 MB (20400000) 22.66%\n"
            "  bdif: -17.08 MB (-17910000) -19.90%\n");
}

TEST(DetailedReport, WarningsAttachmentsAndLargeTracks) {
  // Rate -1 prints as vfr and -2 as hybrid (vfr), and a missing display height shows as 0. The
  // audio has no duration, so its 96 kbps comes from the 600 s file duration. The file's extraSize
  // appears as the atts line, and the -6 code adds the corrupt-file warning at the end.
  FakeContainer c(FillSuspicious, kSuspiciousSize, kTypeMkv, -6);
  // The difference warning switches to two decimals before the first block.
  EXPECT_EQ(ReportText(c, Detailed),
            " Duration: 00:10:00 (600) - WARNING: Differs from video duration! (0.60 sec)\n"
            " Track #1: video\n"
            "  lang: Unknown (1)\n"
            "  codc: V_MS/VFW/FOURCC/XVID -> XviD (17)\n"
            "  reso: 720x480 (853x0) -> Unknown (aka not common)\n"
            "  fram: vfr\n"
            "  rate: 66600 kbps (66600.07)\n"
            "  dura: 00:10:01 (600.60)\n"
            "  size: 4.66 GB (5000000000)\n"
            " Track #2: default audio\n"
            "  lang: Unknown (1)\n"
            "  codc: A_AC3 -> AC3 (2)\n"
            "  chan: 6 -> 5.1 Surround - WARNING: This is most likely stereo (99% certainty). Please check "
            "before creqing!\n"
            "  samp: 48000 Hz\n"
            "  rate: 96 kbps (96.00)\n"
            "  dura: 00:00:00 (0.00)\n"
            "  size: 6.87 MB (7200000)\n"
            " Track #3: video\n"
            "  lang: Unknown (1)\n"
            "  codc: V_MPEG4/ISO/AVC -> H264/AVC (22)\n"
            "  reso: 320x240 -> 4:3\n"
            "  fram: hybrid (vfr)\n"
            "  rate: 0 kbps (0.00)\n"
            "  dura: 00:00:00 (0.00)\n"
            "  size: 0.00 B (0)\n"
            " Sizes: (check sanity)\n"
            "  disk: 4.75 GB (5100000000)\n"
            "  atts: 146.48 KB (150000)\n"
            "  trac: 4.66 GB (5007200000) [based on track size]\n"
            "  bitr: 4.66 GB (5007207500) [based on bitrate]\n"
            "  tdif: 88.36 MB (92650000) 1.81%\n"
            "  bdif: 88.35 MB (92642500) 1.81%\n"
            " WARNING: This file is most likely corrupt. The numbers cannot be trusted. (-6)\n");
}

TEST(DetailedReport, PercentsAreCutNotRounded) {
  // The only track is a 988-byte subtitle on a 1000-byte disk, so tdif is 12 bytes, or 1.20 %. No
  // bitrates are given, so the estimate is 0 and bdif is the whole 1000 bytes, or 100 %. Code 3
  // appears as "(3)".
  FakeContainer c(
      [](pelm::FileInfo& info) {
        pelm::TrackSubtitle& s = AddSubtitle(info);
        s.codecId = "S_TEXT/UTF8";
        s.size = 988;
      },
      1000, kTypeMkv, 3);
  const std::string report = ReportText(c, Detailed);
  EXPECT_NE(report.find("  tdif: 12.00 B (12) 1.20%\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  bdif: 0.98 KB (1000) 100.00%\n"), std::string::npos) << report;
  EXPECT_NE(report.find("(3)\n"), std::string::npos);
  FakeContainer negative([](pelm::FileInfo& info) { AddSubtitle(info).size = 1005; }, 1000, kTypeMkv);
  EXPECT_NE(ReportText(negative, Detailed).find("  tdif: -5.00 B (-5) -0.50%\n"), std::string::npos);
  // 12.39 bytes in 1000 is 1.239 %, shown as 1.23.
  FakeContainer cut([](pelm::FileInfo& info) { AddSubtitle(info).size = 98761; }, 100000, kTypeMkv);
  EXPECT_NE(ReportText(cut, Detailed).find(" 1.23%\n"), std::string::npos);
}

// Values no real file gives still end in a report with the pinned non-finite forms.
TEST(DetailedReport, NonFiniteAndHugeValues) {
  FakeContainer c(
      [](pelm::FileInfo& info) {
        info.duration = std::numeric_limits<float>::infinity();
        pelm::TrackVideo& v = AddVideo(info);
        v.size = std::numeric_limits<int64_t>::max();
        v.rate = std::numeric_limits<float>::quiet_NaN();
        v.aspectRatio = 3e38f;
        v.width = 720;
        v.height = 576;
        pelm::TrackAudio& a = AddAudio(info);
        a.size = std::numeric_limits<int64_t>::max();
        a.duration = -1;
        a.rate = 1e30f;
        a.channels = 6;
      },
      1000, kTypeMkv);
  const std::string report = ReportText(c, Detailed);
  EXPECT_EQ(report.substr(0, report.find('\n')), " Duration: 596523:14:07 (inf)");
  EXPECT_NE(report.find("  fram: nan fps\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  samp: 2147483647 Hz\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  size: 8.00 EB (9223372036854775807)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  trac: 8.00 EB (9223372036854775807) [based on track size]\n"), std::string::npos);
  EXPECT_NE(report.find("  bitr: nan B (nan) [based on bitrate]\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  tdif: -8.00 EB (-9223372036854774784) -92233718306963456.00%\n"), std::string::npos);
  EXPECT_NE(report.find("  bdif: nan B (nan) 0.00%\n"), std::string::npos) << report;
}

TEST(KaldocReport, PrecisionThreeFromTheFirstFrameRate) {
  // The first video block prints its duration and bitrate at the default precision. Its fps line
  // prints at three digits (23.976 as 24), and from then on the audio's duration 1325.5 shows as
  // 1.33e+003 and its bitrate as 384. Channel ids are 40 for 5.1, 20 for stereo and 10 for mono. A
  // UTF-8 text subtitle gets flag 256, "plain soft".
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  // The title's markup characters are entities, so the report stays well-formed.
  EXPECT_EQ(ReportText(c, Kaldoc),
            "<kaldoc version=\"2\" code=\"0\">\n"
            "\t<ext>mkv</ext>\n"
            "\t<dur value=\"1325.48\">00:22:05</dur>\n"
            "\t<vid>\n"
            "\t\t<nam>Main &amp; &lt;video&gt;</nam>\n"
            "\t\t<byt>183000000</byt>\n"
            "\t\t<dur value=\"1325.48\">00:22:05</dur>\n"
            "\t\t<bit>1104.51</bit>\n"
            "\t\t<cod id=\"22\">H264/AVC</cod>\n"
            "\t\t<fcc></fcc>\n"
            "\t\t<pri>x264 core 54</pri>\n"
            "\t\t<var id=\"200\">Unknown (aka not common)</var>\n"
            "\t\t<pre>704x396</pre>\n"
            "\t\t<dre>853x480</dre>\n"
            "\t\t<fps>24</fps>\n"
            "\t\t<fla id=\"0\"></fla>\n"
            "\t</vid>\n"
            "\t<aud default=\"1\">\n"
            "\t\t<nam>Surround</nam>\n"
            "\t\t<lan id=\"2\">Japanese</lan>\n"
            "\t\t<byt>63623040</byt>\n"
            "\t\t<dur value=\"1.33e+003\">00:22:06</dur>\n"
            "\t\t<bit>384</bit>\n"
            "\t\t<cod id=\"2\">AC3</cod>\n"
            "\t\t<tcc></tcc>\n"
            "\t\t<cha id=\"40\" value=\"6\">5.1 Surround</cha>\n"
            "\t\t<sam>48000</sam>\n"
            "\t</aud>\n"
            "\t<sub default=\"0\">\n"
            "\t\t<lan id=\"4\">English</lan>\n"
            "\t\t<typ>S_TEXT/UTF8</typ>\n"
            "\t\t<byt>30211</byt>\n"
            "\t\t<fla id=\"256\">plain soft</fla>\n"
            "\t</sub>\n"
            "</kaldoc>\n");
}

TEST(KaldocReport, FlagsCodesAndReturnCode) {
  FakeContainer c(FillSuspicious, kSuspiciousSize, kTypeMkv, -6);
  const std::string report = ReportText(c, Kaldoc);
  EXPECT_EQ(report.substr(0, report.find('\n')), "<kaldoc version=\"2\" code=\"-6\">");
  EXPECT_NE(report.find("\t\t<byt>5000000000</byt>\n\t\t<dur value=\"600.6\">00:10:01</dur>\n"
                        "\t\t<bit>66600.1</bit>\n"),
            std::string::npos)
      << report;
  // A vfr video alone gets flag 4. The second record adds an anamorphic display size and gets 5,
  // "anamorphic, vfr".
  EXPECT_NE(report.find("\t\t<fps>-1</fps>\n\t\t<fla id=\"4\">vfr</fla>\n"), std::string::npos);
  EXPECT_NE(report.find("\t\t<sam>48000</sam>\n"), std::string::npos);

  FakeContainer both(
      [](pelm::FileInfo& info) {
        pelm::TrackVideo& v = AddVideo(info);
        v.codec = "XVID";
        v.rate = -1;
        v.width = 720;
        v.height = 576;
        v.displayWidth = 1024;
        v.displayHeight = 576;
      },
      1000, kTypeAvi);
  EXPECT_NE(ReportText(both, Kaldoc).find("\t\t<fla id=\"5\">anamorphic, vfr</fla>\n"), std::string::npos);
}

TEST(KaldocReport, AudioOnlyKeepsSixDigitsAndLanguageFallsBackToTitle) {
  // With no video there is no fps line, so precision stays at six digits and the second track's
  // 5368709120 × 8 / 1325.48 s prints as 32403.1. The first track has no language, so "English" is
  // found in its title. A size over zero duration uses the file's 1325.48 s, giving 128 kbps. An
  // unknown container type prints "..." as the extension.
  FakeContainer c(
      [](pelm::FileInfo& info) {
        info.duration = 1325.48f;
        pelm::TrackAudio& a = AddAudio(info);
        a.title = "English commentary";
        a.codec = "55";
        a.size = 21207680;
        a.rate = 44100;
        a.channels = 2;
        pelm::TrackAudio& b = AddAudio(info);
        b.codec = "AC3";
        b.duration = 1325.48f;
        b.size = int64_t{5} << 30;
        b.channels = 1;
        pelm::TrackSubtitle& s = AddSubtitle(info);
        s.codecId = "S_VOBSUB";
        s.title = "Forced";
      },
      6000000000, kTypeUnknown);
  EXPECT_EQ(ReportText(c, Kaldoc),
            "<kaldoc version=\"2\" code=\"0\">\n"
            "\t<ext>...</ext>\n"
            "\t<dur value=\"1325.48\">00:22:05</dur>\n"
            "\t<aud default=\"0\">\n"
            "\t\t<nam>English commentary</nam>\n"
            "\t\t<lan id=\"4\">English</lan>\n"
            "\t\t<byt>21207680</byt>\n"
            "\t\t<dur value=\"0\">00:00:00</dur>\n"
            "\t\t<bit>128</bit>\n"
            "\t\t<cod id=\"5\">MP3 CBR</cod>\n"
            "\t\t<tcc>55</tcc>\n"
            "\t\t<cha id=\"20\" value=\"2\">Stereo</cha>\n"
            "\t\t<sam>44100</sam>\n"
            "\t</aud>\n"
            "\t<aud default=\"0\">\n"
            "\t\t<lan id=\"1\">Unknown</lan>\n"
            "\t\t<byt>5368709120</byt>\n"
            "\t\t<dur value=\"1325.48\">00:22:05</dur>\n"
            "\t\t<bit>32403.1</bit>\n"
            "\t\t<cod id=\"2\">AC3</cod>\n"
            "\t\t<tcc>AC3</tcc>\n"
            "\t\t<cha id=\"10\" value=\"1\">Mono</cha>\n"
            "\t\t<sam>0</sam>\n"
            "\t</aud>\n"
            "\t<sub default=\"0\">\n"
            "\t\t<nam>Forced</nam>\n"
            "\t\t<lan id=\"1\">Unknown</lan>\n"
            "\t\t<typ>S_VOBSUB</typ>\n"
            "\t\t<byt>0</byt>\n"
            "\t\t<fla id=\"128\">image soft</fla>\n"
            "\t</sub>\n"
            "</kaldoc>\n");
}

TEST(ShortReport, OneLinePerTrack) {
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  // Each line holds the track number and kind, then the values, with the encoder in brackets and
  // the title in angle brackets. Bitrates keep six significant digits, so audio prints as 383.994.
  EXPECT_EQ(ReportText(c, Short),
            " 0.D: 00:22:05 (1325.48)\n"
            " 1.V: 704x396 (Unknown (aka not common)) H264/AVC 1104.51 kbps 23.976 fps  [x264 core 54]  "
            "<Main & <video>>\n"
            " 2.A: Japanese AC3 383.994 kbps 5.1 Surround  []  <Surround>\n"
            " 3.S: English plain soft subs\n");
}

TEST(ShortReport, ReferenceDurationOverheadAndVfr) {
  FakeContainer two(FillTwoVideos, kTwoVideosSize, kTypeAvi);
  // The overhead warning here shows bdif's -19.90 % from the detailed report without its sign.
  EXPECT_EQ(ReportText(two, Short),
            " 0.D: 00:10:00 (599.5)\n"
            " 1.A: Unknown MP3 VBR 128 kbps Stereo  [55]\n"
            " 2.V: 640x480 (4:3) XviD 800 kbps 23.976 fps  [XVID]\n"
            " 3.V: 720x576 (16:9 anamorphic) DivX5/6 512 kbps 25 fps  [DivX503b1393p]\n"
            " WARNING: Much overhead! (19.90%)\n");
  FakeContainer odd(FillSuspicious, kSuspiciousSize, kTypeMkv, -6);
  // The short report uses 600.6 s as its reference, so the audio shows 7200000 × 8 / 600.6 s =
  // 95.9041 kbps where the detailed report had 96.
  EXPECT_EQ(ReportText(odd, Short),
            " 0.D: 00:10:01 (600.6)\n"
            " 1.V: 720x480 (Unknown (aka not common)) XviD 66600.1 kbps VFR  [XVID]\n"
            " 2.A: Unknown AC3 95.9041 kbps 5.1 Surround FAKE? PLEASE CHECK!  []\n"
            " 3.V: 320x240 (4:3) H264/AVC 0 kbps VFR  []\n"
            " WARNING: Much overhead! (1.82%)\n"
            " WARNING: This file is most likely corrupt. The numbers cannot be trusted. (-6)\n");
}

TEST(ShortReport, TwelveTracksAlignTheNumbers) {
  // With 13 tracks the numbers are padded to two columns, so the duration line becomes " 0.D" with
  // a leading space. The audio added last is track 13 and is flagged as fake, since it has 6
  // channels at 0 kbps.
  FakeContainer c(
      [](pelm::FileInfo& info) {
        info.duration = 59.5f;
        for (int i = 0; i < 12; ++i) {
          pelm::TrackSubtitle& s = AddSubtitle(info);
          s.codecId = "S_TEXT/ASS";
          s.language = i == 0 ? "jpn" : "";
        }
        AddAudio(info).channels = 6;  // 6 channels at 0 kbps
      },
      1000, kTypeMkv);
  const std::string report = ReportText(c, Short);
  EXPECT_EQ(report.substr(0, report.find('\n', report.find(" 12.S") ) + 1),
            "  0.D: 00:01:00 (59.5)\n"
            "  1.S: Japanese styled soft subs\n"
            "  2.S: Unknown styled soft subs\n"
            "  3.S: Unknown styled soft subs\n"
            "  4.S: Unknown styled soft subs\n"
            "  5.S: Unknown styled soft subs\n"
            "  6.S: Unknown styled soft subs\n"
            "  7.S: Unknown styled soft subs\n"
            "  8.S: Unknown styled soft subs\n"
            "  9.S: Unknown styled soft subs\n"
            " 10.S: Unknown styled soft subs\n"
            " 11.S: Unknown styled soft subs\n"
            " 12.S: Unknown styled soft subs\n");
  EXPECT_NE(report.find(" 13.A: Unknown Undefined 0 kbps 5.1 Surround FAKE? PLEASE CHECK!  []\n"),
            std::string::npos)
      << report;
}

TEST(ListReport, VideoRecordsBackToBack) {
  FakeContainer two(FillTwoVideos, kTwoVideosSize, kTypeAvi);
  // Only video tracks are listed, as codecId/codec, resolution, display resolution (0x0 when not
  // set), encoder and settings, all tab-separated. Records follow one another with no separator, a
  // codec with no codecId gives "/XVID", and a file with no video gives an empty string.
  EXPECT_EQ(ReportText(two, List), "/XVID\t640x480\t0x0\t\t/DX50\t720x576\t0x0\tDivX503b1393p\t");
  FakeContainer feature(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  EXPECT_EQ(ReportText(feature, List), "V_MPEG4/ISO/AVC\t704x396\t853x480\tx264 core 54\tcabac=1 ref=3");
  FakeContainer audioOnly([](pelm::FileInfo& info) { AddAudio(info).codec = "55"; }, 1000, kTypeAvi);
  EXPECT_EQ(ReportText(audioOnly, List), "");
}

TEST(WriteReport, FormatsBuffersAndTheCut) {
  FakeContainer c(FillFeatureFile, kFeatureFileSize, kTypeMkv);
  const std::string whole = ReportText(c, Detailed);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // A capacity of 10 yields 9 bytes, which leaves one byte for the caller's terminator. A capacity
  // of 1 yields 0.
  EXPECT_EQ(WriteMediaReport(&c, buffer, 10, Detailed), 9);
  EXPECT_EQ(std::string(buffer, 9), whole.substr(0, 9));
  EXPECT_EQ(buffer[9], '#');  // no terminator written
  EXPECT_EQ(WriteMediaReport(&c, buffer, 1, Detailed), 0);
  EXPECT_EQ(WriteMediaReport(&c, buffer, sizeof buffer, 4), -3);
  EXPECT_EQ(WriteMediaReport(&c, buffer, sizeof buffer, 7), -3);
  EXPECT_EQ(WriteMediaReport(&c, buffer, sizeof buffer, -1), -3);
  // No room for even the caller's terminator: refused, the buffer untouched.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(WriteMediaReport(&c, buffer, 0, Detailed), -3);
  EXPECT_EQ(WriteMediaReport(&c, nullptr, 100, Detailed), -3);
  EXPECT_EQ(buffer[0], '#');
  // A null container returns -1, while bad buffers and formats return -3.
  EXPECT_EQ(WriteMediaReport(nullptr, buffer, sizeof buffer, Detailed), -1);
}

TEST(WriteReport, LongReportIsCutAtTheBufferLimit) {
  FakeContainer c(
      [](pelm::FileInfo& info) {
        // A thousand subtitle blocks are more than one buffer holds, so the report is cut.
        for (int i = 0; i < 1000; ++i) AddSubtitle(info).codecId = "S_TEXT/UTF8";
      },
      1000, kTypeMkv);
  // Being static keeps the large array off the stack.
  static char buffer[kReportBufferSize];
  // The cut returns 65535 bytes, and what was written is the start of the report.
  EXPECT_EQ(WriteMediaReport(&c, buffer, kReportBufferSize, Detailed), 65535);
  EXPECT_EQ(std::string(buffer, 27), " Duration: 00:00:00 (0)\n Tr");
}

}  // namespace
