#include "driver/FileLoop.h"

#include <cinttypes>
#include <optional>
#include <utility>

#include "audio/mp3mode/Mp3Mode.h"
#include "driver/HashLines.h"
#include "driver/ParseAndReport.h"
#include "media/MediaContainer.h"
#include "platform/Console.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/Runtime.h"
#include "platform/Text.h"

namespace {

std::function<void(FileLoopStage, const std::string&)> g_stageHook;

void AtStage(FileLoopStage stage, const std::string& path) {
  if (g_stageHook) g_stageHook(stage, path);
}

// A path with a line break would split into two entries, or forge one.
bool FitsOnOneLine(const std::string& path) { return path.find_first_of("\r\n") == std::string::npos; }

// The hashes come from the open file while the analysis opens the path again, and the
// entries name the path: they belong together only while the path names the file as
// it was opened, and while no reader found another file there. Another file renamed
// over it, even for a moment, or a write to it, since then leaves this file to a later
// run, with nothing recorded for it.
bool StillTheFileOpened(const std::string& path, const std::optional<FileIdentity>& opened, const PathPin& pin) {
  return opened && pin.Refusals() == 0 && PathIdentity(path) == opened;
}

// However a file ends, an analysis started for it that it did not take (it was
// skipped as changed before its container was opened, say) must not serve the next
// file at the same path, which may be another file.
struct DropsUntakenPreparation {
  DropsUntakenPreparation() = default;
  DropsUntakenPreparation(const DropsUntakenPreparation&) = delete;
  DropsUntakenPreparation& operator=(const DropsUntakenPreparation&) = delete;
  ~DropsUntakenPreparation() { DropMediaContainerPreparation(); }
};

void SayChanged(const std::string& shown) {
  ConsolePrintf("Skipped, the file changed while it was read: %s\n", shown.c_str());
  ConsoleFlush();
}

}  // namespace

void SetFileLoopStageHook(std::function<void(FileLoopStage, const std::string&)> hook) {
  g_stageHook = std::move(hook);
}

void SetExportFile(Settings& settings, std::unique_ptr<RunFile> file) { settings.exportFile = std::move(file); }

uint32_t PickRandomIndex(std::vector<uint32_t>& table, uint32_t remaining) {
  const auto r = static_cast<uint32_t>(RuntimeRand());
  const uint32_t k = (remaining * r) / 32767u;
  if (k == remaining) return table[remaining - 1];
  const uint32_t value = table[k];
  table[k] = table[remaining - 1];
  return value;
}

std::string TimeUsedLine(uint32_t ms, int64_t size) {
  char line[96];
  if (ms == 0) {
    // Too fast for the millisecond clock: no speed can be given.
    std::snprintf(line, sizeof line, "  time: 0 ms, n/a MB/s\n");
  } else {
    const auto speed = static_cast<float>(static_cast<double>(size) * 1000.0 / ms / 1024.0 / 1024.0);
    std::snprintf(line, sizeof line, "  time: %" PRIu32 " ms, %.2f MB/s\n", ms, static_cast<double>(speed));
  }
  return line;
}

bool ProcessFiles(Settings& settings, const std::vector<std::string>& list) {
  const auto count = static_cast<uint32_t>(list.size());
  if (count == 0) return true;
  RuntimeSrand(TickCount32());
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  uint32_t remaining = count;

  for (uint32_t h = 0; h < count; ++h) {
    const uint32_t fileStart = TickCount32();
    uint32_t index = h;
    if (settings.randomOrder) index = PickRandomIndex(order, remaining--);
    const std::string& path = list[index];

    // Names are shown safely; the done file alone keeps the path's exact bytes.
    const std::string shown = DisplayText(path);
    if (settings.outputFormat != kFormatList && !settings.noDataOutput) {
      if (count > 1) ConsolePrintf("File number %" PRIu32 " of %" PRIu32 ": ", h + 1, count);
      ConsolePrintf("%s\n", shown.c_str());
      ConsoleFlush();
    }
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
      ConsolePrintf("File not found or locked: %s\n", shown.c_str());
      ConsoleFlush();
      continue;
    }
    const std::optional<FileIdentity> opened = OpenFileIdentity(file);
    const int64_t size = opened ? opened->size : -1;
    if (size <= 0) {
      ConsolePrintf("Skipped 0 byte file: %s\n", shown.c_str());
      ConsoleFlush();
      std::fclose(file);
      continue;
    }

    // Every reader that opens the path again until this file is done must find the
    // file opened here.
    const PathPin pin(path, *opened);
    const DropsUntakenPreparation dropAtTheEnd;
    // The media library's analysis starts in its worker now and runs while this file
    // is hashed; the analysis below takes its result.
    if (!settings.hashMode) PrepareMediaContainer(path);

    const auto stillTheFileOpened = [&path, &opened, &pin] { return StillTheFileOpened(path, opened, pin); };
    std::string report;
    ClearHashResults(settings.hashes);
    Mp3Outcome mp3 = Mp3Outcome::Done;
    if (settings.mp3Mode) {
      Mp3ModeRun run{settings.autoCreq, settings.retries, &settings.reportCount, &settings.renewedForReport,
                     settings.fingerprintBuffer.get(), stillTheFileOpened};
      mp3 = ProcessMp3File(run, report, file, path, size);
      std::rewind(file);
    }
    // An "ostfile" report that did not get through leaves the file to a later run
    // with the same done file: it is neither done nor deleted.
    const bool delivered = mp3 != Mp3Outcome::NotDelivered;
    bool hashed = true;
    if (settings.hashFlags != 0) {
      const int32_t fileFlags = FileFlags(settings);
      if ((fileFlags & IndentHashLines) != 0) report += " Hash:\n";
      const uint32_t hashStart = TickCount32();
      if (settings.ring.bufferCount <= 2)
        hashed = HashFile(settings.hashes, fileFlags, file, static_cast<uint64_t>(size), settings.ring.bufferSize);
      else
        hashed = HashFileThreaded(settings.hashes, fileFlags, file, static_cast<uint64_t>(size), settings.ring);
      const bool print = settings.outputFormat >= 0 || settings.hashMode;
      WriteHashLines(report, settings.hashes, fileFlags, print, path, size);
      if ((fileFlags & PrintTimeUsed) != 0) report += TimeUsedLine(TickCount32() - hashStart, size);
    }
    // An mp3 audio hash that could not read the file failed as a hashing does.
    if (mp3 == Mp3Outcome::ReadError) hashed = false;
    // Looked at while the file is still open, so that its inode cannot pass to another.
    const bool unchanged = mp3 != Mp3Outcome::FileChanged && stillTheFileOpened();
    std::fclose(file);
    if (!unchanged) {
      SayChanged(shown);
      continue;
    }
    AtStage(FileLoopStage::Hashed, path);

    bool analysed = false;
    // A file the analysis could not read is not done either: a later run takes it again.
    bool readable = mp3 != Mp3Outcome::NotReached;
    if (!settings.hashMode) {
      const int result = ParseAndReport(settings, report, path, size, stillTheFileOpened);
      AtStage(FileLoopStage::Analysed, path);
      // A failed submission ends the run; this file's report is dropped with it.
      if (result == kRenewalFailed || result == kNotDelivered) return false;
      analysed = result == kAnalysed;
      readable = result != kNotAnalysed;
      // The analysis read the path: it must still be the file hashed, also for a delete.
      if (result == kFileChanged || !stillTheFileOpened()) {
        SayChanged(shown);
        continue;
      }
    }

    if (!settings.noDataOutput) {
      ConsoleWrite(report);
      ConsoleFlush();
    }
    bool recorded = true;
    if (settings.logFile) {
      if (settings.outputFormat != kFormatList) settings.logFile->Write("File: " + shown + "\n");
      settings.logFile->Write(report);
      recorded = settings.logFile->Flush() && recorded;
    }
    // A file whose hashing failed is not done: a later run must take it again.
    if (hashed && readable && delivered && settings.doneFile && FitsOnOneLine(path)) {
      settings.doneFile->Write(path + "\n");
      recorded = settings.doneFile->Flush() && recorded;
    }
    if (hashed && readable && settings.exportFile) {
      settings.exportFile->Write(Ed2kLink(path, size, settings.hashes.ed2k) + "\n");
      recorded = settings.exportFile->Flush() && recorded;
    }
    // Only a file whose entries are safely on disk may go.
    if (settings.deleteAfterParse && analysed && hashed && delivered) {
      if (recorded) {
        DeleteFilePath(path);
      } else {
        ConsolePrintf("Not deleted, a run file could not be written: %s\n", shown.c_str());
        ConsoleFlush();
      }
    }
    if (settings.printProcTime) {
      ConsolePrintf(" Proc time: %" PRIu32 " ms %s\n", TickCount32() - fileStart,
                    FormatLocalTime("(%Y-%m-%d %H:%M:%S)").c_str());
      ConsoleFlush();
    }
    if (settings.extraNewline) {
      ConsoleWrite("\n");
      ConsoleFlush();
    }
    if (settings.pauseEachFile) PauseForKey();
  }
  return true;
}
