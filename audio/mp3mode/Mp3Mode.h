#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// What the mp3 mode reads and changes of the run's settings. The driver owns those;
// this is the part it lends for one file.
struct Mp3ModeRun {
  bool autoCreq = false;
  int32_t retries = 0;
  int32_t* reportCount = nullptr;   // numbers the creq and "ostfile" reports tried, together
  int32_t* renewedForReport = nullptr;  // the report number the last renewal was made for
  uint8_t* fingerprint = nullptr;   // the run's 424-byte fingerprint buffer
  // Whether the path still names the file the loop opened, asked right before each
  // submission; none: not asked.
  std::function<bool()> stillTheFileOpened;
};

// The 452-byte report sent after the "ostfile" element: a zero, the hashed length,
// the binary SHA-1 and the fingerprint, little-endian.
inline constexpr size_t kFingerprintReportHead = 28;

// What became of one file's submissions, for the file loop's records.
enum class Mp3Outcome {
  Done,          // nothing was to be sent, or the "ostfile" report got through
  NotDelivered,  // the "ostfile" report, or the renewal before it, failed: not done
  FileChanged,   // a submission found the path naming another file: nothing recorded
  ReadError,     // the file could not be opened or read whole: no hash, so not done and not exported
  // Nothing is known of the file, so it is neither sent, done nor exported, and its
  // report holds the line that says why: the media library never reached it (no worker
  // could be started for it, or a descriptor name's file could not be handed over), or
  // the file a descriptor name stands for has no name to tell an mp3 by.
  NotReached,
};

// The mp3 mode for one file: files whose name does not end in ".mp3" (any case) are
// passed over. For a descriptor name (/dev/stdin, /dev/fd/N) that is the name of the
// file the open `file` stands for; the report still shows the name given. Hashes the
// audio without tags, makes the fingerprint and either writes the "ostfile" XML into
// `report` or, with autocreq, submits it and then the fingerprint report. When a
// submission finds the path naming another file than the one opened, that report and
// any after it are not sent.
[[nodiscard]] Mp3Outcome ProcessMp3File(Mp3ModeRun& run, std::string& report, std::FILE* file,
                                        const std::string& path, int64_t fileSize);

// The pieces, each testable on its own.
// True when the final name component has an extension "mp3" (case ignored) after a
// dot that is neither its first nor its last character.
bool HasMp3Extension(const std::string& path);
// The name with its extension, and the innermost folder ("" without one).
std::string Mp3FileName(const std::string& path);
std::string Mp3FolderName(const std::string& path);
// The report of `made` fingerprint bytes behind the 28-byte head.
std::string BuildFingerprintReport(uint32_t hashedLength, const std::string& sha1Hex, const uint8_t* fingerprint,
                                   size_t made);
