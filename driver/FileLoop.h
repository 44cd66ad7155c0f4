#pragma once
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "platform/RunFile.h"

// Runs every listed file through header, open and size test, hashing, hash lines,
// analysis and report. False when a report failed to reach the service.
bool ProcessFiles(Settings& settings, const std::vector<std::string>& list);

// Makes the export file reachable for the loop (null: none).
void SetExportFile(RunFile* file);
