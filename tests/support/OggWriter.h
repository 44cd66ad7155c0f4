#pragma once
// A small Ogg writer over libogg for the cases no tool makes: OGM headers of any
// length and content, odd data packets, pages out of order, bytes between pages.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace oggtest {

// The packets of the first logical stream in `bytes`, read with libogg alone: the
// oracle for our own reader, and the source of the benchmark's big file.
inline std::vector<std::string> FirstStreamPackets(const std::string& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  bool started = false;
  std::vector<std::string> packets;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!started) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      started = true;
    }
    if (ogg_page_serialno(&page) != stream.serialno) continue;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1)
      packets.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
  }
  if (started) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return packets;
}

class OggWriter {
 public:
  OggWriter() = default;
  OggWriter(const OggWriter&) = delete;
  OggWriter& operator=(const OggWriter&) = delete;
  ~OggWriter() {
    for (auto& [serial, state] : streams_) ogg_stream_clear(&state);
  }

  // One packet on a page of its own; the stream's first packet is its first page.
  void Packet(int32_t serial, std::string_view data, int64_t granule = -1) {
    auto found = streams_.find(serial);
    if (found == streams_.end()) {
      found = streams_.emplace(serial, ogg_stream_state{}).first;
      ogg_stream_init(&found->second, serial);
    }
    ogg_stream_state& state = found->second;
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    packet.bytes = static_cast<long>(data.size());
    packet.b_o_s = packetCounts_[serial] == 0;
    packet.granulepos = granule;
    packet.packetno = packetCounts_[serial]++;
    ogg_stream_packetin(&state, &packet);
    ogg_page page;
    while (ogg_stream_flush(&state, &page) != 0) {
      bytes_.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
      bytes_.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
  }
  // Bytes that are no page: the reader's sync skips them.
  void Raw(std::string_view data) { bytes_.append(data); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::map<int32_t, ogg_stream_state> streams_;
  std::map<int32_t, int64_t> packetCounts_;
  std::string bytes_;
};

template <typename T>
void PutLittle(std::string& out, size_t offset, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    out[offset + i] = static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
}

struct OgmHeader {
  std::string type = "video";
  std::string subtype = "XVID";
  int64_t timeUnit = 400000;  // 25 fps
  int64_t samplesPerUnit = 1;
  int32_t defaultLength = 1;
  int16_t bitsPerSample = 24;
  int32_t widthOrChannels = 320;
  int32_t height = 240;
  size_t size = 56;  // bytes after the type byte

  // The packet: type byte 0x01 and the stream header.
  std::string Packet() const {
    std::string out(1 + (size < 56 ? 56 : size), '\0');
    out[0] = '\x01';
    std::memcpy(&out[1], type.data(), type.size() < 8 ? type.size() : 8);
    std::memcpy(&out[9], subtype.data(), subtype.size() < 4 ? subtype.size() : 4);
    PutLittle<int32_t>(out, 13, static_cast<int32_t>(size));
    PutLittle<int64_t>(out, 17, timeUnit);
    PutLittle<int64_t>(out, 25, samplesPerUnit);
    PutLittle<int32_t>(out, 33, defaultLength);
    PutLittle<int16_t>(out, 41, bitsPerSample);
    PutLittle<int32_t>(out, 45, widthOrChannels);
    PutLittle<int32_t>(out, 49, height);
    out.resize(1 + size);
    return out;
  }
};

// A Vorbis comment packet as OGM streams carry it.
inline std::string CommentPacket(std::string_view vendor, const std::vector<std::string>& comments) {
  std::string out = "\x03vorbis";
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  };
  put32(static_cast<uint32_t>(vendor.size()));
  out += vendor;
  put32(static_cast<uint32_t>(comments.size()));
  for (const std::string& c : comments) {
    put32(static_cast<uint32_t>(c.size()));
    out += c;
  }
  out += '\x01';
  return out;
}

// An OGM data packet: header byte (flags and length-byte count), the length bytes,
// then the payload.
inline std::string DataPacket(uint8_t headerByte, uint64_t length, std::string_view payload) {
  const size_t n = static_cast<size_t>(((headerByte & 2) << 1) | (headerByte >> 6));
  std::string out(1, static_cast<char>(headerByte));
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(length >> (8 * i));
  out += payload;
  return out;
}

}  // namespace oggtest
