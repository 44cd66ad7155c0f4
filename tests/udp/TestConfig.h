#pragma once
#include <string>

#include "udp/UdpSettings.h"

// Made-up shared values for the tests; the real ones belong to the service.
UdpSharedValues TestSharedValues();
// The settings file text that holds TestSharedValues().
std::string TestSettingsText();

// A temporary folder used as XDG_CONFIG_HOME, removed with everything in it.
class TempConfigHome {
 public:
  TempConfigHome();
  ~TempConfigHome();
  const std::string& dir() const { return dir_; }
  // dir()/kestro/udp.conf
  std::string settingsPath() const { return dir_ + "/kestro/udp.conf"; }
  void WriteSettings(const std::string& text) const;

 private:
  std::string dir_;
};
