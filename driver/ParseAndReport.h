#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "driver/Settings.h"

// Results of ParseAndReport; 2 and 3 end the run.
enum AnalysisResult : int {
  kAnalysed = 0,
  kNotMedia = 1,
  kRenewalFailed = 2,
  kNotDelivered = 3,
  // The path named another file when the report was to be sent: nothing was sent,
  // and nothing of this file may be recorded.
  kFileChanged = 4,
  // The file could not be read for its analysis (no worker for the media library
  // could be started, or it could not be handed the file as the file opened); the
  // report says so, and nothing is recorded.
  kNotAnalysed = 5,
};

// Steps a parse to its end: at most 10 steps in skip mode, otherwise every step with
// a progress line after every tenth. A negative step result ends the parse. Returns
// the number of steps made.
int StepToEnd(const Settings& settings, const std::function<float()>& step);

// Analyses one file that the loop has opened, sized and hashed: steps its container
// with a progress line, builds and submits the creq element when asked, and writes
// the chosen report into the file's report text. kAnalysed marks a file that the
// delete switch may remove. `stillTheFileOpened` tells whether the path still names
// the file the loop opened and hashed; it is asked right before the submission.
int ParseAndReport(Settings& settings, std::string& report, const std::string& path, int64_t size,
                   const std::function<bool()>& stillTheFileOpened);
