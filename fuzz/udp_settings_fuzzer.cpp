// The UDP settings file's text: three named 16-byte values in hex.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "udp/UdpSettings.h"

namespace {

std::string Hex(const std::array<uint8_t, 16>& value) {
  std::string out;
  char digits[3];
  for (uint8_t byte : value) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    out += digits;
  }
  return out;
}

bool SameValues(const UdpSharedValues& a, const UdpSharedValues& b) {
  return a.initKey == b.initKey && a.initIv == b.initIv && a.reportIv == b.reportIv;
}

UdpSharedValues Marked() {
  UdpSharedValues values;
  values.initKey.fill(0xA5);
  values.initIv.fill(0x5A);
  values.reportIv.fill(0xC3);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  UdpSharedValues values = Marked();
  const bool ok = ParseUdpSettings(text, values);
  if (!ok) {
    // A file that is not valid leaves nothing of itself behind.
    FUZZ_CHECK(SameValues(values, Marked()));
    return 0;
  }
  for (std::string_view name : {"init_key", "init_iv", "report_iv"}) FUZZ_CHECK(text.find(name) != text.npos);
  FUZZ_CHECK(std::count(text.begin(), text.end(), '=') >= 3);

  // What was accepted is what the plain form of the same values gives.
  const std::string plain = "init_key = " + Hex(values.initKey) + "\ninit_iv = " + Hex(values.initIv) +
                            "\nreport_iv = " + Hex(values.reportIv) + "\n";
  UdpSharedValues again = Marked();
  FUZZ_CHECK(ParseUdpSettings(plain, again));
  FUZZ_CHECK(SameValues(values, again));
  // Each name once: the accepted text twice over is not a settings file.
  FUZZ_CHECK(!ParseUdpSettings(std::string(text) + "\n" + std::string(text), again));
  return 0;
}
