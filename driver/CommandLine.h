#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Settings.h"

// Run values of the command line that do not live in Settings.
struct RunOptions {
  std::string apiHost;
  int32_t localPort = 0;
  int32_t monitorSleepMs = 0;  // 0: no monitor mode
  bool recurse = true;
  std::string extensionList = "mkv,mp4,ogm,avi,mpeg,mpg,mpe,mov,asf,wmv,rm,rmvb";
  std::string userName;
  std::string apiPassword;
  std::vector<std::string> paths;
};

// The help text; it ends with "Version:" and no line feed, which the result line completes.
const std::string& HelpText();

// What the result line prints after the run's message: the version and the analysis
// library's version text, e.g. " 0.34.00 - 080318 OK (MediaInfoLib - v23.04 CVS)\n".
std::string ResultLineSuffix(std::string_view libraryVersion);

// Parses the options, runs everything and returns the one message of the run.
std::string RunCommandLine(Settings& settings, int argc, char** argv);

// The first half of the run: sorts the arguments, applies every option word and
// switch, tests the combination, allocates the ring and starts the UDP client.
// Returns the message that ends the run, or nothing when the run goes on.
std::optional<std::string> ApplyOptions(Settings& settings, const std::vector<std::string>& args,
                                        RunOptions& options);
