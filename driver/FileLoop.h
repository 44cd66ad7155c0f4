#pragma once
#include <cstdint>
#include <functional>
#include <memory>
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

// For tests that change what the path names at a known moment of a file's road: the
// hook, when set, is called on the loop's thread with the path once the file is hashed
// and found unchanged (before its analysis), and once it is analysed (before the last
// look at its path). Empty: nothing is called.
enum class FileLoopStage { Hashed, Analysed };
void SetFileLoopStageHook(std::function<void(FileLoopStage stage, const std::string& path)> hook);

// Makes the file that -exp: opened the one the loop writes each file's ed2k link to.
void SetExportFile(Settings& settings, std::unique_ptr<RunFile> file);

// The "  time: " line of the hashing time and speed.
std::string TimeUsedLine(uint32_t milliseconds, int64_t size);
