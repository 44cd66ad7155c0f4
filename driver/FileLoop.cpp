#include "driver/FileLoop.h"

#include "platform/Console.h"
#include "platform/Files.h"

namespace {
RunFile* g_exportFile = nullptr;
}

void SetExportFile(RunFile* file) { g_exportFile = file; }

// Only the console road of a file for now: header lines, the open and the size test.
// Hashing, hash lines, the report and the three run files join it here next.
bool ProcessFiles(Settings& settings, const std::vector<std::string>& list) {
  const size_t count = list.size();
  for (size_t h = 0; h < count; ++h) {
    const std::string& path = list[h];
    if (settings.outputFormat != kFormatList && !settings.noDataOutput) {
      if (count > 1) ConsolePrintf("File number %d of %d: ", static_cast<int>(h + 1), static_cast<int>(count));
      ConsolePrintf("%s\n", path.c_str());
    }
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
      ConsolePrintf("File not found or locked: %s\n", path.c_str());
      continue;
    }
    if (OpenFileSize(file) <= 0) {
      ConsolePrintf("Skipped 0 byte file: %s\n", path.c_str());
      std::fclose(file);
      continue;
    }
    std::fclose(file);
  }
  ConsoleFlush();
  return true;
}
