/*
 * Sets up the process and fills every Settings field with its run defaults, which the options then
 * change; FileFlags merges the digest and output bits into the word that one file's hashing and
 * hash lines read.
 */
#include "driver/Settings.h"

#include "audio/DecoderGlue.h"
#include "platform/Console.h"

void InitSettings(Settings& s) {
  InitConsoleLocale();
  IgnoreBrokenPipe();
  s.pauseAtEnd = false;
  s.printProcTime = false;
  s.extraNewline = false;
  s.randomOrder = false;
  s.fullParse = true;
  s.pauseEachFile = false;
  s.deleteAfterParse = false;
  s.noDataOutput = false;
  s.reportCount = 0;
  s.renewedForReport = 0;
  s.outputFormat = kFormatDetailed;
  s.autoCreq = false;
  s.waitForResponse = false;
  s.timeoutSeconds = 30;
  s.retries = 6;
  s.hashFlags = 0;
  s.outputFlags = 0;
  s.hashMode = false;
  s.mp3Mode = false;
  // Eight 1 MiB buffers make the default 8 MiB ring; its memory stays null here.
  s.ring.bufferCount = 8;
  s.ring.bufferSize = 1048576;
  s.ring.memory = nullptr;
  ClearHashResults(s.hashes);
  DecoderInit();
  s.fingerprintBuffer = std::make_unique<unsigned char[]>(kFingerprintDataSize);
  s.logFile.reset();
  s.doneFile.reset();
  s.exportFile.reset();
}

int32_t FileFlags(const Settings& s) {
  // Only the detailed format adds IndentHashLines (0x400) to the word.
  return s.hashFlags | s.outputFlags | (s.outputFormat == kFormatDetailed ? IndentHashLines : 0);
}
