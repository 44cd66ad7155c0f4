#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/Settings.h"
#include "platform/RunFile.h"

// Runs every listed file through header, open and size test, hashing, hash lines,
// analysis and report, and the run files. False when a report failed to reach the
// service, which ends the run.
bool ProcessFiles(Settings& settings, const std::vector<std::string>& list);

// Picks one of the first `remaining` entries of the order table and moves the last
// of them into its place; the caller then counts remaining down.
uint32_t PickRandomIndex(std::vector<uint32_t>& table, uint32_t remaining);

// The "  time: " line of the hashing time and speed.
std::string TimeUsedLine(uint32_t milliseconds, int64_t size);
