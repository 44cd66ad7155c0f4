#include "ogg/OggParser.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "KestroConfig.h"
#include "platform/Saturate.h"
#include "platform/Text.h"

namespace {

// Read access, others may read and write, open existing, sequential scan.
constexpr uint32_t kOpenMode = iomode::kRead | iomode::kOpenExisting | iomode::kSequentialScan;
constexpr int64_t kUnitsPerSecondOgm = 10000000;  // OGM time units are 100 ns
constexpr char kDirectShowMark[] = "Direct Show Samples embedded in Ogg";
constexpr size_t kDirectShowMinimum = 142;
constexpr size_t kOgmHeaderMinimum = 57;  // type byte and the 56-byte stream header

// Compares bytes of a packet with a lower-case text, ignoring the case of the bytes.
bool HasText(const ogg_packet& packet, size_t offset, std::string_view lower) {
  if (packet.bytes < 0 || static_cast<size_t>(packet.bytes) < offset + lower.size()) return false;
  return AsciiLower(std::string_view(reinterpret_cast<const char*>(packet.packet) + offset, lower.size())) == lower;
}

bool IsPrintable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

// How many zero bytes end the block.
size_t TrailingZeros(const uint8_t* block, size_t n) {
  size_t zeros = 0;
  while (zeros + sizeof(uint64_t) <= n) {
    uint64_t word;
    std::memcpy(&word, block + n - zeros - sizeof word, sizeof word);
    if (word != 0) break;
    zeros += sizeof word;
  }
  while (zeros < n && block[n - zeros - 1] == 0) ++zeros;
  return zeros;
}

// When a count of `units` frames or samples ends, in microseconds.
int64_t TimeOf(const OggTrack& track, __int128 units) {
  return track.rate.Scale(ClampToInt64(units * 1000000));
}

// A stream that the record lists: OGM video, audio (Vorbis included) or text whose
// identification held. Streams of other codecs (Theora, Opus, FLAC, Speex) have no
// time here, so one ahead of the listed streams does not decide the file's duration.
bool IsIdentified(const OggTrack& track) {
  if ((track.kindFlags & OggTrack::kUnrecognised) != 0) return false;
  const uint32_t kind = track.kindFlags & 0xFF;
  return kind == OggTrack::kVideo || kind == OggTrack::kAudio || kind == OggTrack::kText;
}

void RaiseDuration(OggTrack& track, __int128 units) {
  track.duration = std::max(track.duration, TimeOf(track, units));
}

}  // namespace

OggParser::OggParser(const std::string& path)
    : tool(std::make_unique<ToolSystem>(nullptr, 0, 0)), file(std::make_unique<IOFile>(tool.get())) {
  file->Open(path, kOpenMode, true);
}

OggParser::~OggParser() = default;

OggTrack* OggParser::GetTrack(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= tracks.size()) return nullptr;
  return tracks[static_cast<size_t>(index)].get();
}

float OggParser::GetDuration() const {
  for (const auto& track : tracks)
    if (IsIdentified(*track)) return static_cast<float>(track->duration) / 1000000.0f;
  return 0;
}

float OggParser::ParseStep() {
  if (ReadPage() == 0) return -1;
  ProcessPage(page, ogg_page_bos(&page) != 0);
  if (fileSize < 0) fileSize = file->GetSize();
  if (fileSize <= 0) return 0;
  return static_cast<float>(file->GetPosition()) * 100.0f / static_cast<float>(fileSize);
}

long OggParser::ReadPage() {
  int64_t zeroRun = 0;  // the zeros that end the bytes read so far
  for (;;) {
    const long result = syncState.PageSeek(page);
    if (result > 0) return result;
    if (result < 0) continue;  // bytes skipped to the next capture pattern
    const int want = PassZeros(zeroRun);
    if (want == 0) continue;  // zeros given to the search in place of a read
    uint8_t* buffer = syncState.Buffer(static_cast<size_t>(want));
    const int got = file->LockedRead(buffer, want);
    if (got < 1) return 0;
    if (userData.empty() && file->GetPosition() < kestro_config::kOggUserDataScanEnd)
      ScanUserData(buffer, static_cast<size_t>(got));
    const size_t zeros = TrailingZeros(buffer, static_cast<size_t>(got));
    zeroRun = zeros == static_cast<size_t>(got) ? zeroRun + got : static_cast<int64_t>(zeros);
    syncState.Wrote(static_cast<size_t>(got));
  }
}

int OggParser::PassZeros(int64_t& zeroRun) {
  if (!file->IsOpen()) return kestro_config::kOggReadBlock;
  int64_t at = file->GetPosition();
  // The user-data scan takes the blocks as they come, and what it finds depends on
  // where they begin and end: while it may still look at one, they stay whole.
  if (userData.empty() && at < kestro_config::kOggUserDataScanEnd) return kestro_config::kOggReadBlock;
  // Zeros hold no page: the search would skip them all. Where a hole begins (a sparse
  // or partly written file), the file layer tells where it ends; after a long run read
  // with no page begun, where the zeros end, over holes without reading them.
  if (at >= zerosEnd) {
    if (at >= dataEnd && at >= readThroughEnd) {
      // Where the reads stopped at the hole the file layer told of, the hole begins
      // here and need not be asked for again.
      const bool holeBegins = at == dataEnd;
      if (!holeBegins) dataEnd = file->DataEnd();
      if (at >= dataEnd) {
        // A short hole costs less to read than to look up and pass, island after
        // island: it and what follows are read like data for a while, with no look-up.
        // The rest of a hole that such reads ended in is passed, however short: its
        // length says nothing of the holes after it, and it is looked up already.
        const int64_t holeEnd = file->HoleEnd();
        if (holeEnd - at >= kestro_config::kOggShortestHolePassed || (!holeBegins && holeEnd > at)) {
          zerosEnd = holeEnd;
        } else if (holeEnd > at) {
          readThroughEnd = at + kestro_config::kOggReadAfterShortHole;
        }
      }
    }
    if (zeroRun >= kestro_config::kOggZeroRunBeforeSkip && syncState.ZerosMayStandAsOne()) zerosEnd = file->ZerosEnd();
  }
  if (at < zerosEnd) {
    if (syncState.ZerosMayStandAsOne()) {
      // The run passed counts as one zero: what a run of zeros breaks, one breaks.
      *syncState.Buffer(1) = 0;
      syncState.Wrote(1);
      zeroRun = 0;
      at = zerosEnd;
      file->Seek(at, 0);
      if (at >= dataEnd) dataEnd = file->DataEnd();
    } else if (const size_t wanted = syncState.BytesWanted(); wanted > 0) {
      // A page begun, or a capture pattern held, where the zeros begin: the bytes that
      // still decide it are known to be zeros, so the search takes them from here, not
      // from a read that would make the system fill pages of zeros for a hole. Once it
      // has judged the page, the rest of the zeros is passed as above.
      const auto zeros = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted), zerosEnd - at));
      std::memset(syncState.Buffer(zeros), 0, zeros);
      syncState.Wrote(zeros);
      zeroRun += static_cast<int64_t>(zeros);
      file->Seek(at + static_cast<int64_t>(zeros), 0);
      return 0;
    }
  }
  // A read that stops where the data does makes the system make no page of zeros.
  if (at >= readThroughEnd && at < dataEnd)
    return static_cast<int>(std::min<int64_t>(kestro_config::kOggReadBlock, dataEnd - at));
  return kestro_config::kOggReadBlock;
}

void OggParser::ScanUserData(const uint8_t* block, size_t n) {
  if (n <= 4) return;
  std::string text;
  bool keptBefore = false;  // a run of this block was kept
  size_t i = 0;
  while (i < n - 4 && text.size() < kestro_config::kOggUserDataMaxChars) {
    if (block[i] != 0 || block[i + 1] != 0 || block[i + 2] != 1 || block[i + 3] != 0xB2) {
      ++i;
      continue;
    }
    i += 4;
    const size_t runStart = text.size();
    if (keptBefore) text += ' ';
    bool keep = false;
    for (;;) {
      if (text.size() >= kestro_config::kOggUserDataMaxChars) {
        keep = true;  // full: what was collected stays, the rest is dropped
        break;
      }
      const uint8_t c = block[i];
      if (i == n - 1) {
        if (IsPrintable(c)) text += static_cast<char>(c);
        ++i;
        keep = true;
        break;
      }
      if (c == 0 && block[i + 1] == 0) {
        keep = true;
        break;
      }
      if (!IsPrintable(c)) {
        keep = text.size() - runStart >= 3;
        break;
      }
      text += static_cast<char>(c);
      ++i;
    }
    if (keep) {
      keptBefore = true;
    } else {
      text.resize(runStart);
    }
  }
  if (!text.empty()) userData = std::move(text);
}

OggTrack* OggParser::AddTrack(int32_t serialNumber) {
  auto track = std::make_unique<OggTrack>(serialNumber);
  if (!track->InitStream()) return nullptr;
  OggTrack* const kept = track.get();
  tracks.push_back(std::move(track));
  bySerial.emplace(serialNumber, kept);
  return kept;
}

void OggParser::ProcessPage(ogg_page& captured, bool firstPage) {
  const int32_t serialNumber = ogg_page_serialno(&captured);
  if (const auto found = bySerial.find(serialNumber); found != bySerial.end()) {
    FeedPage(captured, firstPage, *found->second);
    return;
  }
  // A stream set aside stays so: another first page of it costs a lookup, not a
  // stream state.
  if (!firstPage || ignoredSerials.count(serialNumber) != 0) return;
  OggTrack* const track = AddTrack(serialNumber);
  if (track == nullptr) return;
  FeedPage(captured, true, *track);
  // Only a stream the record lists counts against the bound on identified streams,
  // so that junk first pages cannot hide the real ones. Others (unrecognised, not yet
  // decided, of a kind no report lists) are kept while the list has room under the
  // same bound, so the list never exceeds twice that; the rest are dropped.
  const bool identified = IsIdentified(*track);
  if (identified ? identifiedStreams < kestro_config::kOggMaxTracks
                 : tracks.size() <= kestro_config::kOggMaxTracks) {
    if (identified) ++identifiedStreams;
    return;
  }
  bySerial.erase(serialNumber);
  tracks.pop_back();
  // Past its own bound the set stops growing: a stream then dropped is judged again
  // on each first page of its serial number, at the cost of one page each time.
  if (ignoredSerials.size() < kestro_config::kOggMaxIgnoredStreams) ignoredSerials.insert(serialNumber);
}

void OggParser::FeedPage(ogg_page& captured, bool firstPage, OggTrack& track) {
  if (ogg_stream_pagein(&track.streamState, &captured) != 0) return;
  bool firstPacket = firstPage;
  ogg_packet packet;
  for (;;) {
    const int result = ogg_stream_packetout(&track.streamState, &packet);
    if (result == 0) break;
    if (result != 1) continue;  // a gap in the stream
    if (firstPacket) {
      IdentifyStream(packet, track);
      firstPacket = false;
    }
    ProcessPacket(packet, track);
  }
  // A packet that never ends would keep every page of its stream in memory.
  const ogg_stream_state& state = track.streamState;
  if (state.body_fill - state.body_returned > kestro_config::kOggMaxPacketBytes) ogg_stream_reset(&track.streamState);
}

void OggParser::IdentifyStream(ogg_packet& packet, OggTrack& track) {
  const size_t bytes = packet.bytes > 0 ? static_cast<size_t>(packet.bytes) : 0;
  if (bytes >= 7 && HasText(packet, 1, "vorbis")) {
    track.kindFlags = OggTrack::kVorbis;
    track.ResetGranule(false, true);
    track.SetHeader(0, nullptr);
    track.SetHeaderInt64(OggTrack::kOffsetTimeUnit, kUnitsPerSecondOgm);
    if (vorbis_synthesis_headerin(&track.vorbisInfo, &track.vorbisComment, &packet) != 0) {
      track.kindFlags |= OggTrack::kUnrecognised;
      return;
    }
    // The fields are long here; the header holds the 32- and 16-bit values a
    // Windows build stores. libvorbis refuses a rate below 1, so nothing divides by 0.
    const vorbis_info& vi = track.vorbisInfo;
    const int64_t rate = vi.rate;
    const int64_t nominal = vi.bitrate_nominal;
    track.SetHeaderInt64(OggTrack::kOffsetSamplesPerUnit, rate);
    track.SetHeaderInt32(OggTrack::kOffsetDefaultLength, 1);
    track.SetHeaderInt32(OggTrack::kOffsetBufferSize, -1);
    track.SetHeaderInt16(OggTrack::kOffsetBitsPerSample, static_cast<int16_t>(nominal / rate));
    track.SetHeaderInt16(OggTrack::kOffsetChannels, static_cast<int16_t>(vi.channels));
    track.SetHeaderInt16(OggTrack::kOffsetBlockAlign, static_cast<int16_t>(vi.channels * nominal / (rate * 8)));
    track.SetHeaderInt32(OggTrack::kOffsetAverageBytes, static_cast<int32_t>(nominal / 8));
    track.rate = Rational(rate);
    return;
  }
  if (bytes >= kDirectShowMinimum && HasText(packet, 1, AsciiLower(kDirectShowMark))) {
    track.kindFlags = OggTrack::kDirectShow;
    return;
  }
  if (bytes >= kOgmHeaderMinimum && (packet.packet[0] & 7) == 1) {
    track.SetHeader(bytes - 1, packet.packet + 1);
    const int64_t timeUnit = track.HeaderInt64(OggTrack::kOffsetTimeUnit);
    int64_t unitsPerSecond = 0;
    // A product beyond 64 bits is no rate a stream can have: the rate stays unknown.
    if (timeUnit != 0 && !__builtin_mul_overflow(track.HeaderInt64(OggTrack::kOffsetSamplesPerUnit),
                                                 kUnitsPerSecondOgm, &unitsPerSecond))
      track.rate = Rational::Reduce(unitsPerSecond, timeUnit);
    if (HasText(packet, 1, "audio")) {
      track.kindFlags = OggTrack::kAudio;
      track.ResetGranule(false, true);
    } else if (HasText(packet, 1, "video")) {
      track.kindFlags = OggTrack::kVideo;
      track.ResetGranule(true, true);
    } else if (HasText(packet, 1, "text")) {
      track.kindFlags = OggTrack::kText;
      track.ResetGranule(true, false);
    } else {
      track.kindFlags = 0;
      track.ResetGranule(false, true);
    }
    return;
  }
  track.kindFlags |= OggTrack::kUnrecognised;
}

void OggParser::ProcessPacket(ogg_packet& packet, OggTrack& track) {
  const bool hasByte = packet.bytes > 0;
  if (((track.kindFlags >> 8) & 0xFF) == 1) {
    ProcessVorbisPacket(packet, track);
    if (hasByte && packet.packetno == 1 && (packet.packet[0] & 7) == 3) ParseComments(packet, track);
    return;
  }
  if (!hasByte) return;  // nothing to route by
  const uint8_t type = packet.packet[0];
  if ((type & 7) == 3) {
    ParseComments(packet, track);
  } else if ((type & 1) == 0) {
    ProcessOgmPacket(packet, track);
  }
  // Any other packet with bit 0 set is a further header: nothing to count.
}

void OggParser::ProcessVorbisPacket(ogg_packet& packet, OggTrack& track) {
  if ((track.kindFlags & OggTrack::kUnrecognised) != 0) return;
  track.dataBytes = SaturatingAdd(track.dataBytes, packet.bytes);
  if (packet.packetno >= 0 && packet.packetno <= 2) {
    vorbis_synthesis_headerin(&track.vorbisInfo, &track.vorbisComment, &packet);
    return;
  }
  // A packet the library cannot size counts as 0 and leaves the previous size.
  const long size = vorbis_packet_blocksize(&track.vorbisInfo, &packet);
  const int32_t blockSize = size < 0 ? 0 : static_cast<int32_t>(size);
  const int64_t samples = (int64_t{blockSize} + track.previousBlockSize) / 4;
  if (size >= 0) track.previousBlockSize = blockSize;
  RaiseDuration(track, static_cast<__int128>(track.granule) + samples + track.granuleOffset);
  track.granule = packet.granulepos != -1 ? packet.granulepos : SaturatingAdd(track.granule, samples);
}

void OggParser::ProcessOgmPacket(ogg_packet& packet, OggTrack& track) {
  const uint8_t type = packet.packet[0];
  const size_t lengthBytes = static_cast<size_t>(((type & 2) << 1) | (type >> 6));
  const size_t bytes = static_cast<size_t>(packet.bytes);
  if (bytes < 1 + lengthBytes) return;  // too short for its own length field: skipped
  int64_t duration = 0;
  if (lengthBytes > 0) {
    for (size_t i = lengthBytes; i >= 1; --i) duration = (duration << 8) | packet.packet[i];
  } else {
    duration = track.HeaderInt32(OggTrack::kOffsetDefaultLength);
  }
  if (duration == 0) duration = 1;
  track.dataBytes = SaturatingAdd(track.dataBytes, static_cast<int64_t>(bytes - lengthBytes - 1));
  const int64_t oldGranule = track.granule;
  if (packet.granulepos == -1) {
    track.granule = SaturatingAdd(oldGranule, duration);
  } else {
    track.granule = track.granuleIsEnd ? packet.granulepos : SaturatingAdd(packet.granulepos, duration);
  }
  if (track.rate.ToInteger() > 0)
    RaiseDuration(track, static_cast<__int128>(oldGranule) + track.granuleOffset + duration);
}

void OggParser::ParseComments(ogg_packet& packet, OggTrack& track) {
  // The library takes a comment header only after an identification header and only
  // into an empty record: a stand-in identification and a cleared record do that.
  vorbis_info info;
  vorbis_info_init(&info);
  info.channels = 2;
  info.rate = 48000;
  vorbis_comment_clear(&track.vorbisComment);
  vorbis_comment_init(&track.vorbisComment);
  vorbis_synthesis_headerin(&info, &track.vorbisComment, &packet);
  vorbis_info_clear(&info);
}
