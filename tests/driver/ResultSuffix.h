#pragma once
#include <string>

#include "driver/CommandLine.h"
#include "media/MediaInfoStartup.h"

// What kestro prints after the message of its result line, built here once per test
// binary from the same pieces the program uses (the help text's test checks the
// printed line itself).
inline const std::string& ResultSuffix() {
  static const std::string suffix = ResultLineSuffix(MediaInfoStartup());
  return suffix;
}
