/*
 * Repeats sleep, collect and process until ProcessFiles returns false; the done set inside
 * CollectNewFiles keeps each round to files not listed before.
 */
#include "driver/MonitorLoop.h"

#include "driver/FileCollection.h"
#include "driver/FileLoop.h"
#include "platform/Console.h"
#include "platform/Runtime.h"

bool MonitorFolders(Settings& settings, const RunOptions& options, const std::vector<std::string>& extensions) {
  bool found = false;
  bool idleShown = false;
  bool goOn = true;
  std::vector<std::string> list;
  while (goOn) {
    list.clear();
    if (!settings.noDataOutput && !idleShown) {
      ConsoleWrite("Sleeping..\n");
      ConsoleFlush();
      idleShown = true;
    }
    SleepMs(static_cast<uint32_t>(options.monitorSleepMs));
    CollectNewFiles(options, extensions, list);
    if (!list.empty()) {
      idleShown = false;
      found = true;
    }
    // An empty round still calls ProcessFiles, which returns true for no files, so only a failed
    // report ends the loop.
    goOn = ProcessFiles(settings, list);
  }
  return found;
}
