#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The three 16-byte values that the client shares with the service. They are kept
// in one small file of the user's, never in the program:
//
//   # comment lines and empty lines are allowed
//   init_key  = <32 hex digits>
//   init_iv   = <32 hex digits>
//   report_iv = <32 hex digits>
//
// Each name exactly once, in any order; nothing else on a line but spaces or tabs
// around the name, the '=' and the value.
struct UdpSharedValues {
  std::array<uint8_t, 16> initKey{};
  std::array<uint8_t, 16> initIv{};
  std::array<uint8_t, 16> reportIv{};

  void Wipe();
};

// $XDG_CONFIG_HOME/kestro/udp.conf, or ~/.config/kestro/udp.conf when that variable
// is unset, empty or not an absolute path.
std::string UdpSettingsPath();

// Strict reading of the file's text; false for anything but the form above.
bool ParseUdpSettings(std::string_view text, UdpSharedValues& values);

// Reads and parses the file; false when it is missing, unreadable or not valid.
bool LoadUdpSettings(const std::string& path, UdpSharedValues& values);

// The one line printed when the file cannot be used.
std::string UdpSettingsProblem(const std::string& path);
