#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

// Builders of MPEG audio bytes for the tests: frames of a given header with a
// filler payload, laid end to end.
namespace mpegtest {

inline std::vector<uint8_t> Frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t size, uint8_t filler = 0x55) {
  std::vector<uint8_t> frame(size, filler);
  frame[0] = 0xFF;
  frame[1] = b1;
  frame[2] = b2;
  frame[3] = b3;
  return frame;
}

inline void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// MPEG-1 Layer III, 44,100 Hz, no CRC, stereo: bit-rate index 9 is 128 kbit/s
// (417 bytes, 418 padded), index 10 is 160 kbit/s (522 bytes).
constexpr uint8_t kMpeg1Layer3 = 0xFB;
inline uint8_t RateByte(int bitrateIndex, bool padding) {
  return static_cast<uint8_t>(bitrateIndex << 4 | (padding ? 2 : 0));
}

}  // namespace mpegtest

// The arguments of an oracle run.
inline testsupport::RunRequest Args(std::vector<std::string> args) {
  testsupport::RunRequest request;
  request.args = std::move(args);
  return request;
}
