/*
 * Tests the three ways the client reaches its UDP settings: ParseUdpSettings on text alone,
 * UdpSettingsPath from HOME and XDG_CONFIG_HOME, and LoadUdpSettings on real paths in a temporary
 * folder. A valid parse must fill all three values as TestSharedValues gives them, and any
 * rejected text must leave the values untouched.
 */
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/udp/TestConfig.h"
#include "udp/UdpSettings.h"

namespace {

struct ParseCase {
  const char* what;
  std::string text;
  bool valid;
};

// Each line pairs a name with 32 hex digits; the cases below build on these three, changing one
// line at a time.
const std::string kKey = "init_key = 000102030405060708090a0b0c0d0e0f\n";
const std::string kIv = "init_iv = 101112131415161718191a1b1c1d1e1f\n";
const std::string kReport = "report_iv = 202122232425262728292a2b2c2d2e2f\n";

TEST(UdpSettings, ParsesOnlyTheStrictForm) {
  const ParseCase cases[] = {
      {"plain", kKey + kIv + kReport, true},
      {"any order, comments, blank lines", "# c\n\n" + kReport + "  # c\n" + kIv + kKey, true},
      {"CR LF, tabs, no final line feed",
       "init_key\t=\t000102030405060708090A0B0C0D0E0F\r\n" + kIv + "report_iv=202122232425262728292a2b2c2d2e2f", true},
      {"empty", "", false},
      {"one missing", kKey + kIv, false},
      {"name twice", kKey + kIv + kReport + kKey, false},
      {"31 digits", kKey + kIv + "report_iv = 202122232425262728292a2b2c2d2e2\n", false},
      {"33 digits", kKey + kIv + "report_iv = 202122232425262728292a2b2c2d2e2f0\n", false},
      {"not hex", kKey + kIv + "report_iv = 202122232425262728292a2b2c2d2e2g\n", false},
      {"something after the value", kKey + kIv + "report_iv = 202122232425262728292a2b2c2d2e2f x\n", false},
      {"0x prefix", kKey + kIv + "report_iv = 0x202122232425262728292a2b2c2d2e2f\n", false},
      {"unknown name", kKey + kIv + kReport + "other = 1\n", false},
      {"line without '='", kKey + kIv + kReport + "init_key\n", false},
  };
  for (const ParseCase& c : cases) {
    UdpSharedValues values;
    // A sentinel byte: every expected report_iv starts with 0x20, so a failed parse that wrote
    // even its first byte shows up at index 0.
    values.reportIv.fill(0xEE);
    EXPECT_EQ(ParseUdpSettings(c.text, values), c.valid) << c.what;
    if (c.valid) {
      const UdpSharedValues expected = TestSharedValues();
      EXPECT_EQ(values.initKey, expected.initKey) << c.what;
      EXPECT_EQ(values.initIv, expected.initIv) << c.what;
      EXPECT_EQ(values.reportIv, expected.reportIv) << c.what;
    } else {
      EXPECT_EQ(values.reportIv[0], 0xEE) << c.what << ": a bad file must leave the values alone";
    }
  }
}

TEST(UdpSettings, PathFollowsXdgConfigHome) {
  // HOME is fixed so that every fallback has a known result: a relative, empty or unset
  // XDG_CONFIG_HOME all lead to /home/someone/.config/kestro/udp.conf.
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
  EXPECT_EQ(UdpSettingsPath(), "/srv/conf/kestro/udp.conf");
  setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
  EXPECT_EQ(UdpSettingsPath(), "/home/someone/.config/kestro/udp.conf");
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(UdpSettingsPath(), "/home/someone/.config/kestro/udp.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UdpSettingsPath(), "/home/someone/.config/kestro/udp.conf");
}

TEST(UdpSettings, LoadsARegularFileOnly) {
  TempConfigHome home;
  ASSERT_FALSE(home.dir().empty());
  UdpSharedValues values;
  EXPECT_FALSE(LoadUdpSettings(home.settingsPath(), values)) << "missing";
  home.WriteSettings(TestSettingsText());
  EXPECT_TRUE(LoadUdpSettings(home.settingsPath(), values));
  EXPECT_EQ(values.reportIv, TestSharedValues().reportIv);
  EXPECT_FALSE(LoadUdpSettings(home.dir() + "/kestro", values)) << "a folder";
  // A FIFO in the file's place must not hold the run up.
  const std::string fifo = home.dir() + "/fifo";
  // Opening a FIFO with no writer for reading blocks by default, so getting false back shows the
  // load refuses it instead of waiting on it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadUdpSettings(fifo, values));
}

}  // namespace
