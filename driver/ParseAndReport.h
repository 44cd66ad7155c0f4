#pragma once
#include <cstdint>
#include <string>

#include "driver/Settings.h"

// Results of ParseAndReport; 2 and 3 end the run.
enum AnalysisResult : int {
  kAnalysed = 0,
  kNotMedia = 1,
  kRenewalFailed = 2,
  kNotDelivered = 3,
};

// Analyses one file that the loop has opened, sized and hashed: steps its container
// with a progress line, builds and submits the creq element when asked, and writes
// the chosen report into the file's report text.
int ParseAndReport(Settings& settings, std::string& report, const std::string& path, int64_t size);
