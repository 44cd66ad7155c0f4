#include "ogg/OggPageSync.h"

#include <cstring>
#include <string_view>

#include "ogg/OggCrc.h"
#include "platform/ByteOrder.h"

uint8_t* OggPageSync::Buffer(size_t size) {
  if (returned > 0) {
    fill -= returned;
    if (fill > 0) std::memmove(data.data(), data.data() + returned, fill);
    returned = 0;
  }
  if (data.size() < fill + size) data.resize(fill + size);
  return data.data() + fill;
}

void OggPageSync::Wrote(size_t bytes) {
  if (bytes <= data.size() - fill) fill += bytes;
}

bool OggPageSync::ZerosMayStandAsOne() const {
  if (headerBytes != 0) return false;
  // A page begins only at "OggS", so no zero is where the search goes on after it
  // passes the bytes held. One zero breaks a pattern begun at the end of them as a run
  // of zeros does.
  static constexpr std::string_view kPattern = "OggS";
  const std::string_view held(reinterpret_cast<const char*>(data.data()) + returned, fill - returned);
  return held.find(kPattern) == std::string_view::npos;
}

size_t OggPageSync::BytesWanted() const {
  const size_t bytes = fill - returned;
  size_t page = headerBytes + bodyBytes;
  if (headerBytes == 0) page = bytes < 27 ? 27 : 27 + static_cast<size_t>(data[returned + 26]);
  return page > bytes ? page - bytes : 0;
}

long OggPageSync::PageSeek(ogg_page& page) {
  uint8_t* start = data.data() + returned;
  const size_t bytes = fill - returned;
  if (headerBytes == 0) {
    if (bytes < 27) return 0;
    if (std::memcmp(start, "OggS", 4) != 0) goto sync_fail;
    const size_t header = 27 + static_cast<size_t>(start[26]);
    if (bytes < header) return 0;
    size_t body = 0;
    for (size_t i = 0; i < start[26]; ++i) body += start[27 + i];
    headerBytes = header;
    bodyBytes = body;
  }
  if (headerBytes + bodyBytes > bytes) return 0;
  {
    // The checksum covers the page with its own field taken as zero.
    static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
    uint32_t crc = OggCrc(0, start, 22);
    crc = OggCrc(crc, kZero, 4);
    crc = OggCrc(crc, start + 26, headerBytes - 26);
    crc = OggCrc(crc, start + headerBytes, bodyBytes);
    const uint32_t stored = LoadLittle32(start + 22);
    if (crc != stored) goto sync_fail;
  }
  {
    page.header = start;
    page.header_len = static_cast<long>(headerBytes);
    page.body = start + headerBytes;
    page.body_len = static_cast<long>(bodyBytes);
    const size_t taken = headerBytes + bodyBytes;
    returned += taken;
    headerBytes = 0;
    bodyBytes = 0;
    return static_cast<long>(taken);
  }
sync_fail:
  headerBytes = 0;
  bodyBytes = 0;
  const void* next = bytes > 1 ? std::memchr(start + 1, 'O', bytes - 1) : nullptr;
  const size_t skipped = next != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(next) - start) : bytes;
  returned += skipped;
  return -static_cast<long>(skipped);
}
