#pragma once
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/Settings.h"

// The monitor loop, run after the first pass over the paths: sleeps, collects the
// files that are new since (not done, not listed before), processes them, and goes
// on until the file loop asks to stop. True when it found any file.
bool MonitorFolders(Settings& settings, const RunOptions& options, const std::vector<std::string>& extensions);
