/*
 * Supplies the made-up shared values the test server decrypts with and the settings text that
 * gives the program the same values, and manages a temporary config folder whose kestro/udp.conf
 * holds that text.
 */
#include "tests/udp/TestConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

UdpSharedValues TestSharedValues() {
  UdpSharedValues v;
  // The three blocks must stay byte for byte equal to the hex in TestSettingsText, or the program
  // and the server would use different values.
  for (uint8_t i = 0; i < 16; ++i) {
    v.initKey[i] = i;
    v.initIv[i] = static_cast<uint8_t>(0x10 + i);
    v.reportIv[i] = static_cast<uint8_t>(0x20 + i);
  }
  return v;
}

std::string TestSettingsText() {
  return "# made-up values for the tests\n"
         "init_key = 000102030405060708090a0b0c0d0e0f\n"
         "init_iv = 101112131415161718191a1b1c1d1e1f\n"
         "report_iv = 202122232425262728292a2b2c2d2e2f\n";
}

TempConfigHome::TempConfigHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestro-udp-XXXXXX").string();
  // When mkdtemp fails dir_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
}

TempConfigHome::~TempConfigHome() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void TempConfigHome::WriteSettings(const std::string& text) const {
  std::filesystem::create_directories(dir_ + "/kestro");
  std::ofstream(settingsPath(), std::ios::binary) << text;
}
