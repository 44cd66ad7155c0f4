// Makes a large Ogg Vorbis file for the reader benchmark: the headers and audio
// packets of a short Vorbis file, the audio repeated until the output reaches the
// size asked for, on pages of libogg's usual size with granule positions that follow
// the block sizes, as an encoder writes them.
//   ogg_bench_input SOURCE.ogg OUTPUT.ogg BYTES
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "tests/support/OggWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadPackets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return oggtest::FirstStreamPackets(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

ogg_packet AsPacket(std::string& bytes, int64_t number, int64_t granule) {
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(bytes.data());
  packet.bytes = static_cast<long>(bytes.size());
  packet.b_o_s = number == 0;
  packet.packetno = number;
  packet.granulepos = granule;
  return packet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE.ogg OUTPUT.ogg BYTES\n", argv[0]);
    return 2;
  }
  std::vector<std::string> packets = ReadPackets(argv[1]);
  const long long target = std::atoll(argv[3]);
  if (packets.size() < 5) return 1;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  for (int i = 0; i < 3; ++i) {
    ogg_packet header = AsPacket(packets[static_cast<size_t>(i)], i, 0);
    if (vorbis_synthesis_headerin(&info, &comment, &header) != 0) return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x4b455354);
  long long written = 0;
  ogg_page page;
  auto emit = [&](int flushed) {
    while (flushed ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
      out.write(reinterpret_cast<const char*>(page.header), page.header_len);
      out.write(reinterpret_cast<const char*>(page.body), page.body_len);
      written += page.header_len + page.body_len;
    }
  };
  int64_t number = 0;
  for (int i = 0; i < 3; ++i) {
    ogg_packet header = AsPacket(packets[static_cast<size_t>(i)], number++, 0);
    ogg_stream_packetin(&stream, &header);
    if (i == 0 || i == 2) emit(1);  // the identification and the setup end their pages
  }
  int64_t granule = 0;
  long previous = 0;
  for (size_t i = 3; written < target; i = i + 1 < packets.size() ? i + 1 : 3) {
    ogg_packet audio = AsPacket(packets[i], number++, 0);
    const long size = vorbis_packet_blocksize(&info, &audio);
    if (size > 0) {
      if (previous > 0) granule += previous / 4 + size / 4;
      previous = size;
    }
    audio.granulepos = granule;
    ogg_stream_packetin(&stream, &audio);
    emit(0);
  }
  std::string last = packets[3];
  ogg_packet end = AsPacket(last, number++, granule);
  end.e_o_s = 1;
  ogg_stream_packetin(&stream, &end);
  emit(1);
  ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out.good() ? 0 : 1;
}
