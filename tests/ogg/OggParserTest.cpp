#include "ogg/OggParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KestroConfig.h"
#include "OggWriter.h"
#include "TestSupport.h"

namespace {

using oggtest::CommentPacket;
using oggtest::DataPacket;
using oggtest::OggWriter;
using oggtest::OgmHeader;

using testsupport::FixturePath;

struct Parsed {
  std::unique_ptr<OggParser> parser;
  std::vector<float> steps;
  OggTrack& Track(int i) const { return *parser->GetTrack(i); }
};

Parsed ParseAll(const std::string& path) {
  Parsed parsed{std::make_unique<OggParser>(path), {}};
  for (int i = 0; i < 1000000; ++i) {
    parsed.steps.push_back(parsed.parser->ParseStep());
    if (parsed.steps.back() < 0) break;
  }
  return parsed;
}

class OggReader : public ::testing::Test {
 protected:
  Parsed Parse(const std::string& bytes) { return ParseAll(dir.Write("t.ogg", bytes)); }
  testsupport::TempDir dir;
};

TEST_F(OggReader, NoPagesNoTracks) {
  const Parsed p = Parse(std::string(5000, 'x'));
  ASSERT_EQ(p.steps.size(), 1u);
  EXPECT_EQ(p.steps[0], -1);
  EXPECT_EQ(p.parser->GetTrackCount(), 0);
  EXPECT_EQ(p.parser->GetDuration(), 0);
  EXPECT_EQ(p.parser->GetTrack(0), nullptr);
  const Parsed missing = ParseAll(dir.str() + "/missing.ogg");
  EXPECT_EQ(missing.steps, std::vector<float>{-1});
}

TEST_F(OggReader, ProgressIsTheShareRead) {
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  const std::string payload(4000, 'v');
  while (w.Bytes().size() < 1040000) w.Packet(1, DataPacket(0x08, 0, payload));
  std::string bytes = w.Bytes();
  bytes.resize(1 << 20, '\0');  // not a page: skipped
  const Parsed p = Parse(bytes);
  ASSERT_GT(p.steps.size(), 3u);
  EXPECT_FLOAT_EQ(p.steps[0], 3.125f);  // one block of 32,768 bytes
  EXPECT_EQ(p.steps.back(), -1);
  EXPECT_FLOAT_EQ(p.steps[p.steps.size() - 2], 100.0f);
  for (size_t i = 1; i + 1 < p.steps.size(); ++i) EXPECT_GE(p.steps[i], p.steps[i - 1]);
}

std::string StartCode() { return std::string("\0\0\1\xB2", 4); }

TEST_F(OggReader, UserDataRuns) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {StartCode() + "ABCD" + std::string(2, '\0'), "ABCD"},
      {StartCode() + "AB\n", ""},
      {StartCode() + "ABC\n" + StartCode() + "DE\n", "ABC DE"},
      {StartCode() + "XviD0050" + std::string(2, '\0') + StartCode() + "b2\x80", "XviD0050 b2"},
      {StartCode() + std::string(3000, 'x') + std::string(2, '\0'), std::string(1023, 'x')},
  };
  for (const Case& c : cases) {
    const Parsed p = Parse(c.bytes + std::string(64, '\xff'));
    EXPECT_EQ(p.parser->GetUserData(), c.text) << c.bytes.substr(4, 8);
  }
}

TEST_F(OggReader, UserDataOnlyInTheFirstThreeBlocks) {
  struct Case {
    size_t at;
    std::string text;
  };
  const Case cases[] = {
      {65536 + 100, "Enc1"},       // third block: read up to 98,304
      {98304 + 100, ""},           // fourth block: read up to 131,072
      {32768 - 4, ""},             // start code in the last four bytes of a block
      {32768 - 5, "E"},            // the run reaches the block's last byte
  };
  for (const Case& c : cases) {
    std::string bytes(140000, '\xff');
    bytes.replace(c.at, 4, StartCode());
    bytes.replace(c.at + 4, 6, std::string("Enc1") + std::string(2, '\0'));
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.parser->GetUserData(), c.text) << c.at;
  }
}

TEST_F(OggReader, StreamIdentification) {
  OgmHeader video;
  video.type = "VIDEO";
  OgmHeader audio;
  audio.type = "Audio";
  audio.subtype = "0055";
  OgmHeader text;
  text.type = "text";
  OgmHeader other;
  other.type = "index";
  OgmHeader shortHeader;
  shortHeader.size = 55;  // 56 bytes with the type byte: one too few
  OgmHeader minimal;
  minimal.size = 56;
  struct Case {
    std::string first;
    uint32_t kind;
  };
  const Case cases[] = {
      {std::string("\x01vorbis", 7), 0x80000104},  // looks like Vorbis, does not decode
      {video.Packet(), 2},
      {audio.Packet(), 4},
      {text.Packet(), 8},
      {other.Packet(), 0},
      {shortHeader.Packet(), 0x80000000},
      {minimal.Packet(), 2},
      {std::string(1, '\0') + "Direct Show Samples embedded in Ogg" + std::string(106, '\0'), 1},
      {std::string(1, '\0') + "Direct Show Samples embedded in Ogg" + std::string(105, '\0'), 0x80000000},
      {"", 0x80000000},
      {"\x80theora", 0x80000000},
      {"\x01", 0x80000000},  // the OGM header byte alone
  };
  OggWriter w;
  int32_t serial = 100;
  for (const Case& c : cases) {
    w.Packet(serial, c.first);
    w.Packet(serial, DataPacket(0x08, 0, "data"));
    ++serial;
  }
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(p.Track(static_cast<int>(i)).kindFlags, cases[i].kind) << i;
    EXPECT_EQ(p.Track(static_cast<int>(i)).serialNumber, 100 + static_cast<int32_t>(i));
  }
  EXPECT_EQ(p.Track(0).duration, 0);
  EXPECT_EQ(p.Track(0).dataBytes, 0);  // packets of a broken Vorbis stream are ignored
  EXPECT_EQ(p.Track(1).rate.numerator, 25);
  EXPECT_EQ(p.Track(1).rate.denominator, 1);
  EXPECT_EQ(p.Track(1).header.size(), 56u);
  EXPECT_EQ(p.Track(2).HeaderInt16(OggTrack::kOffsetChannels), 320);
  EXPECT_EQ(p.Track(5).rate.numerator, 0);  // never identified: rate 0/1, empty header
  EXPECT_EQ(p.Track(5).header, std::vector<uint8_t>(56, 0));
  // Each first packet alone, ending where its heap block ends, so that a byte read
  // past its end is caught (libogg's own buffers always have room after a packet).
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& bytes = cases[i].first;
    const auto block = std::make_unique<unsigned char[]>(1 + bytes.size());
    std::memcpy(block.get() + 1, bytes.data(), bytes.size());
    ogg_packet packet{};
    packet.packet = block.get() + 1;
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = 1;
    OggTrack track(1);
    OggParser::IdentifyStream(packet, track);
    EXPECT_EQ(track.kindFlags, cases[i].kind) << i;
  }
}

TEST_F(OggReader, OgmPacketDurations) {
  struct Case {
    uint8_t headerByte;
    uint64_t length;
    int64_t frames;  // what the packet lasts
  };
  const Case cases[] = {
      {0x08, 0, 3},  // no length bytes: the header's default length
      {0x48, 5, 5},  // one length byte
      {0x48, 0, 1},  // an explicit 0 counts as 1
      {0x0A, 0x01020304, 0x01020304},  // four
      {0xCA, 0x00010203040506, 0x00010203040506},  // seven
      {0x8A, 0x0102, 0x0102},  // two and four: 4 | 2 = 6 bytes
  };
  OggWriter w;
  OgmHeader header;
  header.defaultLength = 3;
  for (size_t i = 0; i < std::size(cases); ++i) {
    w.Packet(static_cast<int32_t>(i), header.Packet());
    w.Packet(static_cast<int32_t>(i), DataPacket(cases[i].headerByte, cases[i].length, "12345"));
  }
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const OggTrack& t = p.Track(static_cast<int>(i));
    // Video starts at granule -1 with offset 1: the packet ends after its own frames.
    EXPECT_EQ(t.duration, Rational(25).Scale(cases[i].frames * 1000000)) << i;
    EXPECT_EQ(t.dataBytes, 5) << i;
  }
  EXPECT_EQ(p.Track(0).duration, 120000);
  EXPECT_EQ(p.parser->GetDuration(), 0.12f);
}

TEST_F(OggReader, DurationOfTheFirstIdentifiedStream) {
  // Streams that the record does not list come first: an unknown codec, a broken
  // Vorbis, a DirectShow stream and an OGM stream of another type (which has a time).
  OgmHeader index;
  index.type = "index";
  OggWriter w;
  w.Packet(1, "\x80theora");
  w.Packet(1, DataPacket(0x48, 50, "x"));
  w.Packet(2, std::string("\x01vorbis", 7));
  w.Packet(3, std::string(1, '\0') + "Direct Show Samples embedded in Ogg" + std::string(106, '\0'));
  w.Packet(4, index.Packet());
  w.Packet(4, DataPacket(0x48, 50, "x"));
  w.Packet(5, OgmHeader{}.Packet());
  w.Packet(5, DataPacket(0x48, 3, "x"));
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), 5);
  EXPECT_GT(p.Track(3).duration, p.Track(4).duration);
  EXPECT_EQ(p.Track(4).duration, 120000);
  EXPECT_EQ(p.parser->GetDuration(), 0.12f);
}

TEST_F(OggReader, ShortAndEmptyPacketsAreSkipped) {
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  w.Packet(1, std::string("\xCA\x01\x02", 3));  // wants seven length bytes
  w.Packet(1, "");
  w.Packet(1, std::string("\x0A\x05\x00\x00\x00", 5));  // four length bytes, no payload
  w.Packet(1, std::string("\x03vorbis", 7));  // a comment packet cut short
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), 1);
  EXPECT_EQ(p.Track(0).dataBytes, 0);
  EXPECT_EQ(p.Track(0).duration, Rational(25).Scale(5 * 1000000));
  EXPECT_EQ(p.Track(0).vorbisComment.comments, 0);
}

TEST_F(OggReader, ZeroTimeUnitGivesNoDuration) {
  OggWriter w;
  OgmHeader header;
  header.timeUnit = 0;
  w.Packet(1, header.Packet());
  for (int i = 0; i < 10; ++i) w.Packet(1, DataPacket(0x08, 0, "abc"), i);
  const Parsed p = Parse(w.Bytes());
  EXPECT_EQ(p.Track(0).rate.numerator, 0);
  EXPECT_EQ(p.Track(0).rate.denominator, 1);
  EXPECT_EQ(p.Track(0).duration, 0);
  EXPECT_EQ(p.Track(0).dataBytes, 30);
}

TEST_F(OggReader, GranulePositionsOfTextAndAudio) {
  OggWriter w;
  OgmHeader text;
  text.type = "text";
  text.timeUnit = 10000;  // milliseconds
  OgmHeader audio;
  audio.type = "audio";
  audio.timeUnit = 10000000;
  audio.samplesPerUnit = 8000;
  w.Packet(1, text.Packet());
  w.Packet(2, audio.Packet());
  // Text: the granule gives the start; the packet lasts its length.
  w.Packet(1, DataPacket(0x88, 800, "Hello"), 1000);
  // Audio: the granule gives the end; the packet ends at the old granule + length.
  w.Packet(2, DataPacket(0x48, 100, "aaaa"), 100);
  w.Packet(2, DataPacket(0x48, 100, "aaaa"), 200);
  w.Packet(2, DataPacket(0x48, 100, "aaaa"));
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), 2);
  EXPECT_EQ(p.Track(0).kindFlags, 8u);
  EXPECT_EQ(p.Track(0).duration, 800000);     // old granule 0 + 800 ms
  EXPECT_EQ(p.Track(0).granule, 1800);        // start 1000 + 800
  EXPECT_EQ(p.Track(1).duration, 300 * 125);  // 300 samples at 8 kHz
  EXPECT_EQ(p.Track(1).granule, 300);
}

TEST_F(OggReader, PagesBeforeTheFirstPageAreIgnored) {
  OggWriter early;
  early.Packet(5, OgmHeader{}.Packet());
  const size_t headerBytes = early.Bytes().size();
  early.Packet(5, DataPacket(0x08, 0, std::string(100, 'e')));
  OggWriter w;
  w.Raw(early.Bytes().substr(headerBytes));  // a data page of stream 5 before its first page
  w.Packet(5, OgmHeader{}.Packet());
  w.Packet(5, DataPacket(0x08, 0, std::string(10, 'd')));
  const Parsed p = Parse(w.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), 1);
  EXPECT_EQ(p.Track(0).dataBytes, 10);
  EXPECT_EQ(p.Track(0).duration, 40000);
}

TEST_F(OggReader, AnotherFirstPageDecidesAgain) {
  OggWriter first;
  first.Packet(9, OgmHeader{}.Packet());
  OggWriter second;
  OgmHeader audio;
  audio.type = "audio";
  second.Packet(9, audio.Packet());
  const Parsed p = Parse(first.Bytes() + second.Bytes());
  ASSERT_EQ(p.parser->GetTrackCount(), 1);
  EXPECT_EQ(p.Track(0).kindFlags, 4u);
}

TEST_F(OggReader, CommentPacketsOfOgmStreams) {
  OggWriter w;
  w.Packet(1, OgmHeader{}.Packet());
  w.Packet(1, CommentPacket("first", {"A=1"}));
  w.Packet(1, CommentPacket("ogmmerge", {"LANGUAGE=English", "TITLE=Main"}));  // replaces the first
  const Parsed p = Parse(w.Bytes());
  const vorbis_comment& vc = p.Track(0).vorbisComment;
  ASSERT_EQ(vc.comments, 2);
  EXPECT_STREQ(vc.vendor, "ogmmerge");
  EXPECT_STREQ(vc.user_comments[0], "LANGUAGE=English");
  EXPECT_STREQ(vc.user_comments[1], "TITLE=Main");
}

TEST_F(OggReader, TooManyStreamsAreCutOff) {
  OggWriter w;
  for (int32_t s = 0; s < 1100; ++s) w.Packet(s, OgmHeader{}.Packet());
  const Parsed p = Parse(w.Bytes());
  EXPECT_EQ(p.parser->GetTrackCount(), 1024);
}

// The Vorbis packets of a fixture, read with libogg alone.
std::vector<std::string> VorbisPackets(const std::string& path) {
  return oggtest::FirstStreamPackets(testsupport::ReadFile(path));
}

// The first pages of `count` streams from serial number `first` on, each with the one
// packet given.
std::string JunkFirstPages(int32_t first, size_t count, const std::string& packet) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    OggWriter w;
    w.Packet(first + static_cast<int32_t>(i), packet);
    bytes += w.Bytes();
  }
  return bytes;
}

// The length of the page at the start of `bytes`: its header, lacing values and body.
size_t FirstPageLength(const std::string& bytes) {
  const size_t segments = static_cast<uint8_t>(bytes.at(26));
  size_t length = 27 + segments;
  for (size_t i = 0; i < segments; ++i) length += static_cast<uint8_t>(bytes.at(27 + i));
  return length;
}

TEST_F(OggReader, JunkFirstPagesDoNotHideTheStreamsAfterThem) {
  // ogginfo and ffprobe: one Vorbis stream (serial number 0), 44,100 Hz, 1.000 s.
  const std::string vorbis = testsupport::ReadFile(FixturePath("ogg-vorbis.ogg"));
  const Parsed alone = Parse(vorbis);
  ASSERT_EQ(alone.parser->GetTrackCount(), 1);
  const OggTrack& real = alone.Track(0);
  ASSERT_EQ(real.kindFlags, 0x104u);
  EXPECT_EQ(real.granule, 44100);  // the last page's granule: 44,100 samples, 1.000 s
  OgmHeader index;
  index.type = "index";
  struct Junk {
    const char* name;
    std::string packet;
  };
  const Junk junks[] = {
      {"unrecognised", "jk"},  // 30 bytes a page
      {"empty", ""},
      {"OGM type no report lists", index.Packet()},
  };
  const size_t head = FirstPageLength(vorbis);
  for (const Junk& junk : junks) {
    for (size_t count : {size_t{1024}, size_t{1500}}) {
      for (bool afterItsFirstPage : {false, true}) {
        SCOPED_TRACE(std::string(junk.name) + " x" + std::to_string(count) + (afterItsFirstPage ? " after" : " before"));
        const std::string pages = JunkFirstPages(1, count, junk.packet);
        const Parsed p = Parse(afterItsFirstPage ? vorbis.substr(0, head) + pages + vorbis.substr(head) : pages + vorbis);
        // The junk streams are kept while the list has fewer than 1,024 tracks.
        ASSERT_EQ(p.parser->GetTrackCount(), afterItsFirstPage ? 1024 : 1025);
        const OggTrack& t = p.Track(afterItsFirstPage ? 0 : 1024);
        EXPECT_EQ(t.serialNumber, 0);
        EXPECT_EQ(t.kindFlags, 0x104u);
        EXPECT_EQ(t.duration, real.duration);
        EXPECT_EQ(t.dataBytes, real.dataBytes);
        EXPECT_EQ(p.parser->GetDuration(), alone.parser->GetDuration());
      }
    }
  }
}

TEST_F(OggReader, JunkPastTheIgnoredSetIsJudgedAgain) {
  // Junk streams 1 to 1,024 are kept as tracks, the next ones dropped and their serial
  // numbers remembered as far as the set holds them, the last ten dropped unremembered.
  const size_t kept = kestro_config::kOggMaxTracks;
  const size_t remembered = kestro_config::kOggMaxIgnoredStreams;
  const int32_t last = static_cast<int32_t>(kept + remembered + 10);
  const std::vector<std::string> packets = VorbisPackets(FixturePath("ogg-vorbis.ogg"));
  auto vorbisAs = [&](int32_t serial) {
    OggWriter w;
    for (const std::string& packet : packets) w.Packet(serial, packet);
    return w.Bytes();
  };
  const std::string bytes = JunkFirstPages(1, static_cast<size_t>(last), "jk") +
                            vorbisAs(static_cast<int32_t>(kept) + 5) +  // remembered: stays ignored
                            vorbisAs(last) +                            // not remembered: judged again
                            vorbisAs(last + 1);                         // new
  const Parsed p = Parse(bytes);
  const Parsed alone = Parse(vorbisAs(last + 1));
  ASSERT_EQ(alone.parser->GetTrackCount(), 1);
  ASSERT_EQ(p.parser->GetTrackCount(), static_cast<int>(kept) + 2);
  EXPECT_EQ(p.Track(static_cast<int>(kept) - 1).serialNumber, static_cast<int32_t>(kept));
  for (int i : {0, 1}) {
    const OggTrack& t = p.Track(static_cast<int>(kept) + i);
    EXPECT_EQ(t.serialNumber, last + i);
    EXPECT_EQ(t.kindFlags, 0x104u);
    EXPECT_EQ(t.duration, alone.Track(0).duration);
    EXPECT_EQ(t.dataBytes, alone.Track(0).dataBytes);
  }
}

TEST(OggVorbis, OggencFixtureAgainstTheOracles) {
  const Parsed p = ParseAll(FixturePath("ogg-oggenc-comments.ogg"));
  ASSERT_EQ(p.parser->GetTrackCount(), 1);
  const OggTrack& t = p.Track(0);
  EXPECT_EQ(t.kindFlags, 0x104u);
  // ogginfo: Vendor, Channels 2, Rate 48000, nominal 64 kb/s, the three comments.
  EXPECT_EQ(t.rate.numerator, 48000);
  EXPECT_EQ(t.HeaderInt16(OggTrack::kOffsetChannels), 2);
  EXPECT_EQ(t.HeaderInt64(OggTrack::kOffsetSamplesPerUnit), 48000);
  EXPECT_EQ(t.HeaderInt64(OggTrack::kOffsetTimeUnit), 10000000);
  EXPECT_EQ(t.HeaderInt32(OggTrack::kOffsetAverageBytes), 8000);
  EXPECT_EQ(t.HeaderInt16(OggTrack::kOffsetBitsPerSample), 1);
  EXPECT_STREQ(t.vorbisComment.vendor, "Xiph.Org libVorbis I 20200704 (Reducing Environment)");
  ASSERT_EQ(t.vorbisComment.comments, 3);
  EXPECT_STREQ(t.vorbisComment.user_comments[0], "LANGUAGE=English");
  EXPECT_STREQ(t.vorbisComment.user_comments[1], "TITLE=Tone");
  // The setup header decoded after the comment reread: every audio packet has a size.
  EXPECT_GT(t.previousBlockSize, 0);
  // ogginfo: playback length 1.000 s; the reader may pass it by one long block.
  EXPECT_GE(t.duration, 1000000);
  EXPECT_LE(t.duration, 1000000 + 2048 * 1000000 / 48000);
  // `ffprobe -show_entries packet=size` lists 49 audio packets of 2840 bytes; the
  // reader counts the three header packets as well.
  const std::vector<std::string> packets = VorbisPackets(FixturePath("ogg-oggenc-comments.ogg"));
  ASSERT_EQ(packets.size(), 3u + 49u);
  EXPECT_EQ(t.dataBytes, 2840 + static_cast<int64_t>(packets[0].size() + packets[1].size() + packets[2].size()));
}

TEST_F(OggReader, UnsizableVorbisPacketKeepsThePreviousSize) {
  // The fixture's headers and audio, granules dropped, with a packet that is no audio
  // (bit 0 set) after the fifth: the library gives a negative size for it.
  const std::vector<std::string> packets = VorbisPackets(FixturePath("ogg-oggenc-comments.ogg"));
  ASSERT_GT(packets.size(), 10u);
  auto build = [&](bool withBad) {
    OggWriter w;
    for (size_t i = 0; i < 10; ++i) {
      w.Packet(1, packets[i]);
      if (withBad && i == 5) w.Packet(1, "\x01");
    }
    return w.Bytes();
  };
  const int64_t plain = Parse(build(false)).Track(0).duration;
  const Parsed bad = Parse(build(true));
  const int64_t extra = bad.Track(0).duration - plain;
  // The bad packet lasts a quarter of the previous block (256 or 2048 samples) and the
  // next packet still pairs with that block.
  const int64_t quarterShort = Rational(48000).Scale(64 * 1000000);
  const int64_t quarterLong = Rational(48000).Scale(512 * 1000000);
  EXPECT_TRUE(std::abs(extra - quarterShort) <= 1 || std::abs(extra - quarterLong) <= 1) << extra;
  EXPECT_EQ(bad.Track(0).dataBytes, Parse(build(false)).Track(0).dataBytes + 1);
}

TEST(OggOtherCodecs, TheoraOpusFlacAreUnrecognisedAndHarmless) {
  // ffprobe: theora, opus, flac, in this order.
  const Parsed p = ParseAll(FixturePath("ogg-theora-opus-flac.ogg"));
  ASSERT_EQ(p.parser->GetTrackCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(p.Track(i).kindFlags & 0x80000000u, 0u) << i;
    EXPECT_EQ(p.Track(i).duration, 0) << i;  // no rate
  }
  EXPECT_EQ(p.parser->GetDuration(), 0);
}

TEST(OggOtherCodecs, TheoraBeforeVorbisGivesTheVorbisDuration) {
  // ogginfo: theora (serial 0), then vorbis (serial 1), mono 44100 Hz, playback
  // length 1.000 s.
  const Parsed p = ParseAll(FixturePath("ogg-theora-vorbis.ogv"));
  ASSERT_EQ(p.parser->GetTrackCount(), 2);
  EXPECT_NE(p.Track(0).kindFlags & 0x80000000u, 0u);
  EXPECT_EQ(p.Track(1).kindFlags, 0x104u);
  EXPECT_EQ(p.Track(1).HeaderInt16(OggTrack::kOffsetChannels), 1);
  EXPECT_EQ(p.Track(1).rate.numerator, 44100);
  // The reader may pass the end by one long block.
  EXPECT_GE(p.Track(1).duration, 1000000);
  EXPECT_LE(p.Track(1).duration, 1000000 + 2048 * 1000000 / 44100);
  EXPECT_EQ(p.parser->GetDuration(), static_cast<float>(p.Track(1).duration) / 1000000.0f);
}

}  // namespace
