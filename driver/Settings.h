#pragma once
#include <cstdint>
#include <memory>

#include "hash/FileHash.h"
#include "platform/RunFile.h"

// Bits of Settings::outputFlags and of the per-file flag word. The low six bits of
// that word are DigestType bits.
// Plain constants, so that they combine freely with the DigestType bits.
using OutputFlag = int32_t;
inline constexpr OutputFlag OpenFilePage = 0x80;
inline constexpr OutputFlag PrintFilePageLink = 0x100;
inline constexpr OutputFlag PrintEd2kLink = 0x200;
inline constexpr OutputFlag IndentHashLines = 0x400;
inline constexpr OutputFlag PrintTimeUsed = 0x800;
// ProgressNewline (0x1000) and NoProgress (0x2000) come with hash/FileHash.h.

// Settings::outputFormat values.
enum ReportFormat : int32_t {
  kFormatCreqXml = -1,
  kFormatDetailed = 0,
  kFormatKaldoc = 1,
  kFormatShort = 2,
  kFormatList = 3,
};

// The record of one run: filled by InitSettings, completed by the options, then read.
struct Settings {
  bool pauseAtEnd;
  bool printProcTime;
  bool extraNewline;
  bool randomOrder;
  bool fullParse;
  bool pauseEachFile;
  bool deleteAfterParse;
  bool noDataOutput;
  int32_t reportCount;
  int32_t renewedForReport;  // the report number the last session renewal was made for
  int32_t outputFormat;
  bool autoCreq;
  bool waitForResponse;
  int32_t timeoutSeconds;
  int32_t retries;
  int32_t hashFlags;
  int32_t outputFlags;
  bool hashMode;
  bool mp3Mode;
  ReadBufferRing ring;
  HashResults hashes;
  std::unique_ptr<unsigned char[]> fingerprintBuffer;
  std::unique_ptr<RunFile> logFile;
  std::unique_ptr<RunFile> doneFile;
  std::unique_ptr<RunFile> exportFile;
};

// Prepares the process (console locale, a closed output pipe that ends nothing,
// decoder library) and fills the defaults.
void InitSettings(Settings& settings);

// The flag word handed to hashing and to the hash lines for one file.
int32_t FileFlags(const Settings& settings);
