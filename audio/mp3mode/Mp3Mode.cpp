#include "audio/mp3mode/Mp3Mode.h"

#include <tinyxml.h>

#include <cinttypes>

#include "audio/DecoderGlue.h"
#include "audio/mp3mode/Mp3Analysis.h"
#include "media/MediaContainer.h"
#include "platform/ByteOrder.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "report/ContainerReports.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"
#include "udp/UdpApi.h"

namespace {

void PutLe32(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLittle32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

bool Send(const std::string& data, int32_t retries) {
  if (UdpApiSendReport(data.data(), static_cast<int>(data.size()), retries)) return true;
  ConsoleWrite("Giving up!\n");
  ConsoleFlush();
  return false;
}

// What is sent describes the file opened (its hash) and what its path names (its
// audio elements, its fingerprint): only while both are one file.
bool StillTheFile(const Mp3ModeRun& run) { return !run.stillTheFileOpened || run.stillTheFileOpened(); }

constexpr const char* kOwnNameUnknownLine =
    "Analysis stopped: the name of the file that the descriptor names could not be read\n";

// The name the extension rule looks at. A descriptor name (/dev/stdin, /dev/fd/3) says
// nothing of the file: the file's own name is taken, as the system gives it for the
// open file. Empty when the system gives none.
std::string NameOfTheFile(const std::string& path, std::FILE* file) {
  if (!IsOwnDescriptorName(path)) return path;
  return DescriptorFileName(fileno(file));
}

}  // namespace

bool HasMp3Extension(const std::string& path) {
  const std::string_view name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  return AsciiLower(name.substr(dot + 1)) == "mp3";
}

std::string Mp3FileName(const std::string& path) { return std::string(FileNamePart(path)); }

std::string Mp3FolderName(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  const std::string_view folders(path.data(), slash);
  return std::string(FileNamePart(folders));
}

std::string BuildFingerprintReport(uint32_t hashedLength, const std::string& sha1Hex, const uint8_t* fingerprint,
                                   size_t made) {
  std::string out;
  out.reserve(kFingerprintReportHead + made);
  PutLe32(out, 0);
  PutLe32(out, hashedLength);
  for (size_t i = 0; i < 20; ++i) {
    const char high = 2 * i < sha1Hex.size() ? sha1Hex[2 * i] : '0';
    const char low = 2 * i + 1 < sha1Hex.size() ? sha1Hex[2 * i + 1] : '0';
    out.push_back(static_cast<char>(HexDigit(high) << 4 | HexDigit(low)));
  }
  out.append(reinterpret_cast<const char*>(fingerprint), made);
  return out;
}

Mp3Outcome ProcessMp3File(Mp3ModeRun& run, std::string& report, std::FILE* file, const std::string& path,
                          int64_t fileSize) {
  const std::string name = NameOfTheFile(path, file);
  if (name.empty()) {
    report += kOwnNameUnknownLine;
    return Mp3Outcome::NotReached;
  }
  if (!HasMp3Extension(name)) return Mp3Outcome::Done;
  // The container's analysis runs in the media library's worker while the audio is
  // hashed and decoded here; its elements are taken after the fingerprint.
  PrepareMediaContainer(path);
  char sha1[64] = {};
  int32_t duration = 0;
  const int64_t hashed = HashMp3Audio(path, file, fileSize, sha1, duration);
  if (hashed < 1) {
    ConsolePrintf("IGNORED: %s\n", DisplayText(path).c_str());
    ConsoleFlush();
    // A file that is no mp3 is done with; one that could not be read is left to a later run.
    return hashed == kMp3ReadError ? Mp3Outcome::ReadError : Mp3Outcome::Done;
  }
  const int made = GenerateFingerprint(path, run.fingerprint, duration);

  TiXmlDocument document;
  auto* ostfile = new TiXmlElement("ostfile");
  document.LinkEndChild(ostfile);
  if (fileSize > 0) AddRawTextElement(ostfile, "size", std::to_string(hashed));
  AddRawTextElement(ostfile, "hash", sha1);
  // Names are the file system's: in CDATA, split wherever they hold "]]>".
  AddRawTextElement(ostfile, "name", Mp3FileName(path), true);
  const std::string folder = Mp3FolderName(path);
  if (!folder.empty()) AddRawTextElement(ostfile, "folder", folder, true);

  int audio = -1;
  {
    std::string notReached;
    const MediaContainerHandle container(OpenMediaContainer(path, false, &notReached));
    // The media library never saw the song: its audio and tag elements are not known,
    // rather than absent, so no "ostfile" is given; a later run makes the whole one.
    if (container == nullptr && !notReached.empty()) {
      report += notReached;
      return Mp3Outcome::NotReached;
    }
    StepMediaContainer(container.get());
    audio = WriteMediaAudioXml(container.get(), ostfile);
  }

  if (run.autoCreq && audio == 0) {
    const std::string compact = PrintXml(document, "", "");
    // A report takes its number when its send, or the renewal before it, is tried: one
    // skipped before that moves no renewal, and after a failed renewal the next report
    // goes out under the session kept from before.
    if (!StillTheFile(run)) return Mp3Outcome::FileChanged;
    if (!UdpApiRenewSessionIfDue(*run.reportCount, *run.renewedForReport, run.retries))
      return Mp3Outcome::NotDelivered;
    if (!StillTheFile(run)) return Mp3Outcome::FileChanged;
    ++*run.reportCount;
    // The run goes on either way; only a file whose report got through is done.
    if (!Send(compact, run.retries)) return Mp3Outcome::NotDelivered;
    if (made == 0) return Mp3Outcome::Done;
    if (!StillTheFile(run)) return Mp3Outcome::FileChanged;
    Send(BuildFingerprintReport(static_cast<uint32_t>(hashed), sha1, run.fingerprint, static_cast<size_t>(made)),
         run.retries);
    return Mp3Outcome::Done;
  }
  report += PrintXml(document, " ", "\n");
  return Mp3Outcome::Done;
}
