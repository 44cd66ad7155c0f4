// The header parse on hand-made files: segment info, track records, attachments,
// chapters, SeekHead rules and the error box.
#include <gtest/gtest.h>

#include "EbmlWriter.h"
#include "MatroskaTestSupport.h"

using namespace ebml_writer;
using matroska_test::File;
using matroska_test::ParseAndScanBytes;

namespace {

// A minimal Tracks element with a single video track (number 1, UID 1), for tests that only need a
// valid header.
std::string OneTrack() { return Master(kTracks, {Track(1, 1, 1, "V_TEST")}); }
// A Cluster at timecode 0 holding one 4-byte keyframe for track 1, so tests can check that blocks
// were scanned.
std::string OneCluster() {
  return Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "abcd")});
}

TEST(MatroskaHeader, SegmentInfoValues) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kInfo, {Uint(kTimecodeScale, 1000000),
      Float(kDuration, 1234.5), Sint(kDateUTC, -1500000000), Text(kMuxingApp, "mux"),
      Text(kWritingApp, "writer"), Text(kTitle, "A & B <c> ]]>")}), OneTrack()})));
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaSegmentInfo& info = *r.parser->GetSegmentInfo();
  // A Duration of 1234.5 ticks of 1000000 ns is 1234500000 ns, which reads back as 1.2345 seconds.
  EXPECT_FLOAT_EQ(info.GetDuration(), 1.2345f);
  // DateUTC of -1500000000 ns is -1.5 s. This lands one second below the 978307200 that a DateUTC
  // of 0 gives in the next test, so the fraction is cut toward zero rather than floored.
  EXPECT_EQ(info.date, 978307199);
  EXPECT_EQ(info.muxingApp, "mux");
  EXPECT_EQ(info.writingApp, "writer");
  // The title is kept as written: the ampersand and angle brackets are not escaped.
  EXPECT_EQ(info.title, "A & B <c> ]]>");
}

TEST(MatroskaHeader, DefaultsAndDateZero) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kInfo, {Float(kDuration, 1234.5),
      Sint(kDateUTC, 0)}), OneTrack()})));
  ASSERT_EQ(r.parseResult, 0);
  // With no TimecodeScale the default of 1000000 is used, so the same Duration still gives 1.2345.
  EXPECT_EQ(r.parser->GetSegmentInfo()->GetTimecodeScale(), 1000000u);
  EXPECT_FLOAT_EQ(r.parser->GetSegmentInfo()->GetDuration(), 1.2345f);
  EXPECT_EQ(r.parser->GetSegmentInfo()->date, 978307200);
}

TEST(MatroskaHeader, TimecodeScaleZeroKeepsTheDefault) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kInfo, {Uint(kTimecodeScale, 0)}),
      Master(kTracks, {Track(1, 1, 1, "V_TEST", {Float(kTrackTimecodeScale, 0.0)})}), OneCluster()})));
  ASSERT_EQ(r.parseResult, 0);
  // A zero segment scale is not stored, and a zero track scale reads back as 1.0. The block is
  // still counted, so the scan went on past both values.
  EXPECT_EQ(r.parser->GetSegmentInfo()->GetTimecodeScale(), 1000000u);
  EXPECT_EQ(r.parser->GetTrack(0)->trackTimecodeScale, 1.0);
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes.size(), 1u);
}

TEST(MatroskaHeader, InvalidUtf8IsReplaced) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kInfo, {Text(kTitle, "a\xFF" "b\xC3")}),
      Master(kTracks, {Track(1, 1, 2, "A_X", {Text(kTrackName, "\xE2\x82")})})})));
  ASSERT_EQ(r.parseResult, 0);
  // Each bad byte in the title, the lone 0xFF and the trailing 0xC3, becomes one replacement
  // sequence, while the valid bytes stay as they are.
  EXPECT_EQ(r.parser->GetSegmentInfo()->title, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The truncated two-byte sequence in the name yields two replacements, one per byte.
  EXPECT_EQ(r.parser->GetTrack(0)->name, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct CodecCase {
  const char* codec;
  // keptSize is how many leading bytes of codecPrivate the parser should keep.
  std::string codecPrivate;
  const char* codecString;
  uint32_t keptSize;
};

// 40 zero bytes with the four given characters at offsets 16 to 19.
std::string Bitmap(const char* fourcc) {
  std::string header(40, '\0');
  header.replace(16, 4, std::string(fourcc, 4));
  return header;
}

// `size` zero bytes with `tag` as the first byte.
std::string Wave(size_t size, uint8_t tag) {
  std::string header(size, '\0');
  header[0] = static_cast<char>(tag);
  return header;
}

class MatroskaCodecString : public testing::TestWithParam<CodecCase> {};

TEST_P(MatroskaCodecString, FollowsSizeAndCodecId) {
  const CodecCase& c = GetParam();
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Master(kTracks, {Track(1, 5, 1, c.codec,
      {Binary(kCodecPrivate, c.codecPrivate)})})));
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaTrackInfo& track = *r.parser->GetTrack(0);
  EXPECT_EQ(track.codecString, c.codecString);
  EXPECT_EQ(track.GetCodecPrivateSize(), c.keptSize);
  // Compares only the kept prefix, so the 5000-byte case checks the first 1024 bytes.
  EXPECT_EQ(0, memcmp(track.GetCodecPrivate(), c.codecPrivate.data(), c.keptSize));
}

// A 40-byte private gives its four characters with trailing NULs dropped, even under A_MS/ACM. A
// 30-byte wave header gives its first byte as four hex digits, while an 18-byte one gives nothing.
// AVC gives no string whatever the bytes, and private data is cut to 1024 bytes.
INSTANTIATE_TEST_SUITE_P(Cases, MatroskaCodecString, testing::Values(
    CodecCase{"V_MS/VFW/FOURCC", Bitmap("XVID"), "XVID", 40},
    CodecCase{"V_MS/VFW/FOURCC", Bitmap("DX\0\0"), "DX", 40},
    CodecCase{"A_MS/ACM", Wave(30, 0x55), "0055", 30},
    CodecCase{"A_MS/ACM", Wave(18, 0x55), "", 18},
    CodecCase{"A_MS/ACM", Bitmap("ABCD"), "ABCD", 40},
    CodecCase{"V_MPEG4/ISO/AVC", Bitmap("XVID"), "", 40},
    CodecCase{"V_MPEG4/ISO/AVC", std::string(5000, 'x'), "", 1024}));

TEST(MatroskaHeader, TrackFieldsAndFrameRateFromDefaultDuration) {
  testsupport::TempDir dir;
  // Track 3 is written by hand so that DefaultDuration comes before TrackType, an order Track()
  // cannot produce.
  const auto r = ParseAndScanBytes(dir, File(Master(kTracks, {
      Track(1, 10, 1, "V_A", {Uint(kDefaultDuration, 41708333), Uint(kFlagDefault, 0),
            Text(kLanguage, "ger"), Text(kTrackName, "Bild"),
            Master(kVideo, {Uint(kPixelWidth, 720), Uint(kPixelHeight, 576), Uint(kDisplayWidth, 1024),
                            Uint(kDisplayHeight, 576)})}),
      Track(2, 11, 1, "V_B", {Uint(kDefaultDuration, 40000000), Master(kVideo, {Float4(kFrameRate, 30.0f)})}),
      Element(kTrackEntry, Join({Uint(kTrackNumber, 3), Uint(kTrackUID, 12), Uint(kDefaultDuration, 40000000),
                                 Uint(kTrackType, 1)})),
      Track(4, 13, 2, "A_A", {Master(kAudio, {Float(kSamplingFrequency, 48000.0), Uint(kChannels, 6)}),
            Uint(kTrackTimecodeScale, 0)}),
  })));
  ASSERT_EQ(r.parseResult, 0);
  ASSERT_EQ(r.parser->GetTrackCount(), 4);
  const MatroskaTrackInfo& a = *r.parser->GetTrack(0);
  ASSERT_NE(a.GetVideoInfo(), nullptr);
  // A DefaultDuration of 41708333 ns per frame gives 1000000000 / 41708333 ≈ 23.976 fps.
  EXPECT_NEAR(a.GetVideoInfo()->frameRate, 23.976, 0.001);
  EXPECT_EQ(a.GetVideoInfo()->pixelWidth, 720);
  EXPECT_EQ(a.GetVideoInfo()->displayWidth, 1024);
  EXPECT_EQ(a.GetVideoInfo()->displayHeight, 576);
  EXPECT_EQ(a.defaultFlag, 0);
  EXPECT_EQ(a.language, "ger");
  EXPECT_EQ(a.name, "Bild");
  EXPECT_EQ(a.GetTrackUID(), 10u);
  // A FrameRate read after DefaultDuration replaces it.
  EXPECT_FLOAT_EQ(r.parser->GetTrack(1)->GetVideoInfo()->frameRate, 30.0f);
  // DefaultDuration before TrackType is ignored.
  const MatroskaTrackInfo& c = *r.parser->GetTrack(2);
  // Either no video record or one with a zero frame rate counts as the duration being ignored.
  EXPECT_TRUE(c.GetVideoInfo() == nullptr || c.GetVideoInfo()->frameRate == 0);
  const MatroskaTrackInfo& d = *r.parser->GetTrack(3);
  ASSERT_NE(d.GetAudioInfo(), nullptr);
  EXPECT_FLOAT_EQ(d.GetAudioInfo()->samplingFrequency, 48000.0f);
  EXPECT_EQ(d.GetAudioInfo()->channels, 6);
  // Without FlagDefault and Language: the format's defaults, as mkvmerge -J reports them.
  EXPECT_EQ(d.defaultFlag, 1);
  EXPECT_EQ(d.language, "eng");
  // Lookups by number and by UID return the same record as GetTrack(3), and an absent number gives
  // nullptr.
  EXPECT_EQ(r.parser->FindTrackByNumber(4), &d);
  EXPECT_EQ(r.parser->FindTrackByUID(13), &d);
  EXPECT_EQ(r.parser->FindTrackByNumber(9), nullptr);
}

const char kDuplicateBox[] =
    "Error: Exception: More than one track found with the same UID, aborting...\n"
    "File: .\\MatroskaUtils\nFunction: MatroskaInfoParser::Parse_Tracks\nLine:1385\n"
    "Try to generate bug report? [y/n] ";

// Tracks 1 and 2 share UID 7, while track 3 has its own UID and so shows whether parsing goes on
// past the duplicate.
std::string DuplicateUids() {
  return File(Join({Master(kTracks, {Track(1, 7, 1, "V_A"), Track(2, 7, 2, "A_B"), Track(3, 8, 2, "A_C")}),
                    OneCluster()}));
}

TEST(MatroskaHeader, DuplicateUidAnsweredNoKeepsTheFirstTrack) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, DuplicateUids());
  ASSERT_EQ(r.parseResult, 0);
  // Only the first track is left: the duplicate and also track 3 after it are dropped.
  EXPECT_EQ(r.parser->GetTrackCount(), 1);
  // The captured output is the box followed by the "n" answer and a newline.
  EXPECT_EQ(r.output, std::string(kDuplicateBox) + "n\n");
  // The Cluster is still scanned for the track that was kept.
  EXPECT_EQ(r.parser->GetTrack(0)->blockTimecodes.size(), 1u);
}

TEST(MatroskaHeader, DuplicateUidAnsweredYesAbandonsTheParse) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("dup.mkv", DuplicateUids());
  // Supplies "y" as the answer to the prompt.
  matroska_test::TerminalAnswers answers("y");
  MatroskaInfoParser parser(path);
  testing::internal::CaptureStdout();
  EXPECT_EQ(parser.ParseFile(), 1);
  // Here stdout holds only the box, without the answer.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kDuplicateBox);
}

TEST(MatroskaHeader, NotMatroska) {
  testsupport::TempDir dir;
  // A missing file and a file without the EBML magic are both rejected when the parser is
  // constructed.
  EXPECT_FALSE(MatroskaInfoParser(dir.str() + "/missing.mkv").isMatroska);
  EXPECT_FALSE(MatroskaInfoParser(dir.Write("text.mkv", "not an EBML file")).isMatroska);
  // The magic, but no Segment after the header.
  MatroskaInfoParser noSegment(dir.Write("nosegment.mkv", Head() + Master(kInfo, {})));
  EXPECT_TRUE(noSegment.isMatroska);
  // ParseFile returns 1 on failure here, against 0 on success below.
  EXPECT_EQ(noSegment.ParseFile(), 1);
  // The header's contents are not checked.
  MatroskaInfoParser otherDocType(dir.Write("webm.mkv", Master(kEbmlHead, {Text(kDocType, "webm")}) +
                                                         Element(kSegment, OneTrack())));
  // A DocType other than "matroska" still parses.
  EXPECT_EQ(otherDocType.ParseFile(), 0);
  EXPECT_EQ(otherDocType.GetTrackCount(), 1);
}

TEST(MatroskaHeader, ShortPathsAreNotProbed) {
  // Both a four-character path and an empty path are refused.
  EXPECT_FALSE(MatroskaInfoParser::ProbeFile("a.mk"));
  EXPECT_FALSE(MatroskaInfoParser::ProbeFile(""));
}

// --- attachments ------------------------------------------------------------------

std::string Attached(size_t dataSize) {
  // FileUID is dataSize + 1, so attachments of different sizes get distinct, nonzero UIDs.
  return Master(kAttachedFile, {Text(kFileName, "f.bin"), Text(kFileMimeType, "application/x-test"),
                                Binary(kFileData, std::string(dataSize, 'z')), Uint(kFileUID, dataSize + 1)});
}

uint64_t AttachmentTotal(const MatroskaInfoParser& parser) {
  uint64_t total = 0;
  for (const auto& a : parser.attachments) total += a->GetDataSize();
  return total;
}

TEST(MatroskaHeader, AttachmentSizes) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(), Master(kAttachments, {Attached(100000),
      Attached(23456), Master(kAttachedFile, {Text(kFileName, "empty"), Text(kFileMimeType, "x/y")})})})));
  ASSERT_EQ(r.parseResult, 0);
  ASSERT_EQ(r.parser->attachments.size(), 3u);
  EXPECT_EQ(r.parser->attachments[0]->GetDataSize(), 100000u);
  EXPECT_EQ(r.parser->attachments[2]->GetDataSize(), 0u);
  // The total is 100000 + 23456 + 0 = 123456; the third attachment has no FileData and counts as
  // size 0.
  EXPECT_EQ(AttachmentTotal(*r.parser), 123456u);
}

// A Segment whose SeekHead points at elements after the first Cluster. `seekHeadPad`
// grows the SeekHead with a Void inside it.
struct SeekLayout {
  // Whether the SeekHead has an entry for Attachments.
  bool listAttachments = true;
  // Whether the SeekHead has an entry for Chapters.
  bool listChapters = false;
  // Puts Attachments between Tracks and the Cluster instead of after the Cluster.
  bool attachmentsBeforeCluster = false;
  // Payload bytes of a Void element added inside the SeekHead; 0 adds none.
  size_t seekHeadPad = 0;
};

std::string Chapters(uint64_t uid) {
  // One edition with one atom that carries only the given UID.
  return Master(kChapters, {Master(kEditionEntry, {Master(kChapterAtom, {Uint(kChapterUID, uid)})})});
}

std::string SeekEntry(uint32_t id, uint64_t position) {
  // SeekPosition is written in its fewest bytes, so this entry's size depends on the position.
  return Master(kSeek, {Binary(kSeekID, Id(id)), Uint(kSeekPosition, position)});
}

std::string SeekFile(const SeekLayout& layout) {
  const std::string attachments = Master(kAttachments, {Attached(1000)});
  const std::string chapters = Chapters(77);
  // Entries of fixed width, so the SeekHead's size does not depend on the positions.
  auto build = [&](uint64_t attachmentsAt, uint64_t chaptersAt) {
    std::string entries;
    if (layout.listAttachments) {
      // SeekPosition always has an 8-byte payload, four zero bytes then the low 32 bits
      // big-endian, so positions must stay below 2^32.
      entries += Master(kSeek, {Binary(kSeekID, Id(kAttachments)), Id(kSeekPosition) + Size(8) +
                                std::string(4, '\0') + std::string{char(attachmentsAt >> 24), char(attachmentsAt >> 16),
                                char(attachmentsAt >> 8), char(attachmentsAt)}});
    }
    if (layout.listChapters) {
      entries += Master(kSeek, {Binary(kSeekID, Id(kChapters)), Id(kSeekPosition) + Size(8) +
                                std::string(4, '\0') + std::string{char(chaptersAt >> 24), char(chaptersAt >> 16),
                                char(chaptersAt >> 8), char(chaptersAt)}});
    }
    if (layout.seekHeadPad > 0) entries += Element(kVoid, std::string(layout.seekHeadPad, '\0'));
    return Element(kSeekHead, entries);
  };
  const std::string front = OneTrack() + (layout.attachmentsBeforeCluster ? attachments : "");
  // Measured with zero positions, which is valid for the real ones because every entry has a fixed
  // width.
  const size_t headSize = build(0, 0).size();
  // Positions count from the first byte of the string given to File, where the SeekHead sits.
  // Attachments before the Cluster follow the SeekHead and Tracks; otherwise they follow the
  // SeekHead, Tracks and Cluster.
  const uint64_t attachmentsAt = layout.attachmentsBeforeCluster ? headSize + OneTrack().size()
                                                                  : headSize + front.size() + OneCluster().size();
  // Chapters always come last, after the Attachments when those follow the Cluster.
  const uint64_t chaptersAt = headSize + front.size() + OneCluster().size() +
                              (layout.attachmentsBeforeCluster ? 0 : attachments.size());
  return File(build(attachmentsAt, chaptersAt) + front + OneCluster() +
              (layout.attachmentsBeforeCluster ? "" : attachments) + chapters);
}

TEST(MatroskaHeader, AttachmentsAfterTheClustersComeThroughTheSeekHead) {
  testsupport::TempDir dir;
  // Default layout: Attachments after the Cluster, listed in the SeekHead.
  const auto r = ParseAndScanBytes(dir, SeekFile({}));
  ASSERT_EQ(r.parseResult, 0);
  EXPECT_EQ(r.parser->attachments.size(), 1u);
  EXPECT_TRUE(r.parser->attachmentsThroughSeekHead);
  // Chapters listed in a SeekHead that is read whole are not followed.
  const auto withChapters = ParseAndScanBytes(dir, SeekFile({.listChapters = true}));
  EXPECT_EQ(withChapters.parser->GetChapters().size(), 0u);
  const auto unlisted = ParseAndScanBytes(dir, SeekFile({.listAttachments = false}));
  // Without a SeekHead entry nothing after the first Cluster is read, so the attachments are
  // missed.
  EXPECT_EQ(unlisted.parser->attachments.size(), 0u);
}

TEST(MatroskaHeader, AttachmentsListedAndBeforeTheClusterAreReadOnce) {
  testsupport::TempDir dir;
  const auto r = ParseAndScanBytes(dir, SeekFile({.attachmentsBeforeCluster = true}));
  ASSERT_EQ(r.parseResult, 0);
  // The attachments are found both in the header walk and through the SeekHead, yet stored only
  // once.
  EXPECT_EQ(r.parser->attachments.size(), 1u);
}

TEST(MatroskaHeader, LargeSeekHeadIsSkippedUnlessAsked) {
  testsupport::TempDir dir;
  const std::string file = SeekFile({.seekHeadPad = 16384});
  // With 16384 pad bytes the SeekHead is skipped and the trailing attachments are missed; passing
  // true as the third argument makes the parser read it.
  EXPECT_EQ(ParseAndScanBytes(dir, file).parser->attachments.size(), 0u);
  EXPECT_EQ(ParseAndScanBytes(dir, file, true).parser->attachments.size(), 1u);
}

TEST(MatroskaHeader, SeekEntriesAfterTheSeekHeadAreActedOn) {
  // A Seek entry placed after the (empty) SeekHead: read child by child, and it
  // follows Chapters too.
  testsupport::TempDir dir;
  const std::string chapters = Chapters(5);
  const std::string tail = OneTrack() + OneCluster();
  const std::string head = Element(kSeekHead, "");
  // Any position that needs four bytes gives an entry of the same size as the real one, which lets
  // the size be measured before chaptersAt is known.
  const std::string entryTemplate = SeekEntry(kChapters, 0x10000000);
  // Chapters sit after the SeekHead, the entry, Tracks and the Cluster.
  const uint64_t chaptersAt = head.size() + entryTemplate.size() + tail.size();
  const std::string entry = Master(kSeek, {Binary(kSeekID, Id(kChapters)),
      Id(kSeekPosition) + Size(4) + std::string{char(chaptersAt >> 24), char(chaptersAt >> 16),
                                                 char(chaptersAt >> 8), char(chaptersAt)}});
  // Checks the width assumption; if it failed, chaptersAt would point at the wrong byte.
  ASSERT_EQ(entry.size(), entryTemplate.size());
  const auto r = ParseAndScanBytes(dir, File(head + entry + tail + chapters));
  ASSERT_EQ(r.parseResult, 0);
  ASSERT_EQ(r.parser->GetChapters().size(), 1u);
  EXPECT_EQ(r.parser->GetChapters().entries[0]->uid, 5u);
}

TEST(MatroskaHeader, SeekPositionBeyondTheFileIsNotFollowed) {
  testsupport::TempDir dir;
  // Position 1 << 30 lies far past the end of this small file.
  const auto r = ParseAndScanBytes(dir, File(Join({Master(kSeekHead, {SeekEntry(kAttachments, 1u << 30)}),
      OneTrack(), OneCluster()})));
  ASSERT_EQ(r.parseResult, 0);
  // The entry is ignored and the parse still succeeds.
  EXPECT_FALSE(r.parser->attachmentsThroughSeekHead);
}

// --- chapters --------------------------------------------------------------------

TEST(MatroskaHeader, ChapterAtoms) {
  testsupport::TempDir dir;
  // The first edition holds an atom with UID 1 that has times, two track numbers, two displays and
  // two nested atoms, one of them without a UID. It also holds an atom without a UID (start 7)
  // that contains UID 3. The second edition repeats UID 1.
  const std::string editions = Master(kChapters, {
      Master(kEditionEntry, {
          Master(kChapterAtom, {Uint(kChapterUID, 1), Uint(kChapterTimeStart, 90000000000ull),
                                Uint(kChapterTimeEnd, 91000000000ull),
                                Master(kChapterTrack, {Uint(kChapterTrackNumber, 1), Uint(kChapterTrackNumber, 2)}),
                                Master(kChapterDisplay, {Text(kChapString, "Eins"), Text(kChapLanguage, "ger"),
                                                         Text(kChapCountry, "de")}),
                                Master(kChapterDisplay, {Text(kChapLanguage, "fre")}),
                                Master(kChapterAtom, {Uint(kChapterUID, 2)}),
                                Master(kChapterAtom, {Uint(kChapterTimeStart, 5)})}),
          Master(kChapterAtom, {Uint(kChapterTimeStart, 7), Master(kChapterAtom, {Uint(kChapterUID, 3)})})}),
      Master(kEditionEntry, {Master(kChapterAtom, {Uint(kChapterUID, 1)})})});
  const auto r = ParseAndScanBytes(dir, File(Join({OneTrack(), editions})));
  ASSERT_EQ(r.parseResult, 0);
  const MatroskaChapterList& list = r.parser->GetChapters();
  // The atom without UID is dropped with its nested atom; the second edition's atom
  // repeats UID 1.
  ASSERT_EQ(list.size(), 1u);
  const MatroskaChapterEntry& first = *list.entries[0];
  // 90000000000 ns reads back as 90000, so start and end are in milliseconds.
  EXPECT_EQ(first.start, 90000u);
  EXPECT_EQ(first.end, 91000u);
  // Track numbers are kept in the order they were written.
  EXPECT_EQ(first.trackNumbers, (std::vector<uint64_t>{1, 2}));
  ASSERT_EQ(first.displays.size(), 2u);
  EXPECT_EQ(first.displays[0].string, "Eins");
  EXPECT_EQ(first.displays[0].language, "ger");
  EXPECT_EQ(first.displays[0].country, "de");
  // A display without its own string keeps the default " ".
  EXPECT_EQ(first.displays[1].string, " ");
  EXPECT_EQ(first.displays[1].language, "fre");
  ASSERT_EQ(first.nested.size(), 1u);
  // The nested atom with only start 5 has no UID and is dropped.
  EXPECT_EQ(first.nested.entries[0]->uid, 2u);
}

}  // namespace
