/*
 * Builds EBML byte strings for tests by plain string concatenation. Each helper returns one
 * complete element (ID bytes, size VINT, payload), so a master is made by joining children that
 * are already built and wrapping them. All values are written big-endian: unsigned integers in
 * their fewest bytes, signed integers and doubles in eight bytes, floats in four.
 */
#include "EbmlWriter.h"

#include <cstring>

namespace ebml_writer {

// Emits the ID's bytes from the highest down and skips only leading zero bytes, so zeros inside
// the ID are kept. For example, 0x4282 gives 0x42 0x82, and an ID of 0 still yields one zero byte
// because the last byte is always written.
std::string Id(uint32_t id) {
  std::string bytes;
  bool started = false;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((id >> shift) & 0xFF);
    if (byte != 0 || started || shift == 0) {
      bytes += byte;
      started = true;
    }
  }
  return bytes;
}

std::string Size(uint64_t size, int length) {
  // Without a given length, the length grows while the size is at least the all-ones value for
  // that width, up to 8 bytes. For example, 126 fits in one byte (0xFE), but 127 needs two (0x40
  // 0x7F).
  if (length == 0) {
    length = 1;
    while (length < 8 && size >= (uint64_t{1} << (7 * length)) - 1) ++length;
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  uint64_t value = size | (uint64_t{1} << (7 * length));
  for (int i = length - 1; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

std::string UnknownSize() { return std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8); }

std::string Element(uint32_t id, std::string_view data) { return Id(id) + Size(data.size()) + std::string(data); }

std::string Join(std::initializer_list<std::string> parts) {
  std::string all;
  for (const auto& part : parts) all += part;
  return all;
}

std::string Master(uint32_t id, std::initializer_list<std::string> children) {
  return Element(id, Join(children));
}

std::string UnknownMaster(uint32_t id, std::initializer_list<std::string> children) {
  return Id(id) + UnknownSize() + Join(children);
}

// Writes the fewest big-endian bytes, and at least one: 0 gives a single zero byte, and 256 gives
// 0x01 0x00.
std::string Uint(uint32_t id, uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  return Element(id, bytes);
}

std::string Sint(uint32_t id, int64_t value) {
  std::string bytes(8, '\0');
  auto bits = static_cast<uint64_t>(value);
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
  return Element(id, bytes);
}

std::string Float(uint32_t id, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
  return Element(id, bytes);
}

std::string Float4(uint32_t id, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::string bytes(4, '\0');
  for (int i = 3; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(bits & 0xFF);
    bits >>= 8;
  }
  return Element(id, bytes);
}

std::string Text(uint32_t id, std::string_view value) { return Element(id, value); }
std::string Binary(uint32_t id, std::string_view bytes) { return Element(id, bytes); }

std::string Head() { return Master(kEbmlHead, {Text(kDocType, "matroska")}); }

std::string BlockBody(uint16_t track, int16_t relative, uint8_t flags, std::string_view payload) {
  // Numbers from 127 up take two bytes, because 127 in one byte would be the all-ones value 0xFF.
  std::string body = track < 127 ? Size(track, 1) : Size(track, 2);
  body += static_cast<char>((static_cast<uint16_t>(relative) >> 8) & 0xFF);
  body += static_cast<char>(static_cast<uint16_t>(relative) & 0xFF);
  body += static_cast<char>(flags);
  body += payload;
  return body;
}

std::string SimpleBlock(uint16_t track, int16_t relative, std::string_view payload) {
  return Element(kSimpleBlock, BlockBody(track, relative, 0x80, payload));
}

// Number, UID, type and codec ID are always written first and in this order, so a test that needs
// another order builds its TrackEntry by hand.
std::string Track(uint16_t number, uint64_t uid, uint8_t type, std::string_view codec,
                  std::initializer_list<std::string> more) {
  std::string body = Uint(kTrackNumber, number) + Uint(kTrackUID, uid) + Uint(kTrackType, type) +
                     Text(kCodecID, codec);
  for (const auto& part : more) body += part;
  return Element(kTrackEntry, body);
}

}  // namespace ebml_writer
