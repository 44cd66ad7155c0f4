/*
 * Turns the program's arguments into the run's Settings and RunOptions, then hands both to the
 * file collection; it also builds the help text and the result line's suffix. RunCommandLine
 * copies argv and masks the API key, and ApplyOptions sorts the words into option words and paths.
 * Each option word is then applied in the order given, and the first message stops everything.
 * After that come the checks of option combinations, the buffer ring's setup and the UDP API's
 * start. Every step returns an optional message (an error, the help text, "FAIL" or "ABORTED"),
 * and nullopt means go on.
 */
#include "driver/CommandLine.h"

#include <cstring>
#include <string_view>

#include "KestroConfig.h"
#include "driver/FileCollection.h"
#include "driver/FileLoop.h"
#include "hash/DigestTable.h"
#include "platform/Console.h"
#include "platform/Runtime.h"
#include "platform/Text.h"
#include "udp/UdpApi.h"

namespace {

// "   0       CRC32 (Cyclic Redundancy Check)" and the like, one per digest type.
std::string DigestHelpLines() {
  std::string lines;
  // Lines follow kOptionOrder, not the row order of kDigests.
  for (DigestIndex index : kOptionOrder) {
    const DigestDescriptor& row = kDigests[index];
    lines += std::string("   ") + row.option + "       " + std::string(row.title) + "\n";
  }
  return lines;
}

}  // namespace

const std::string& HelpText() {
  // Built once, on the first call, so the returned reference stays valid for the rest of the run;
  // the digest lines are spliced in between the fixed text.
  static const std::string text = std::string("Help:      ") + kestro_config::kHelpAddress +
      "\n"
      "Usage:     kestro [-options] <media file/folder> [<media file/folder> ...]\n"
      "Options:    (one letter switches can be put in one string)\n"
      " Input:     (all multiple letter switches requires colon)\n"
      "   ac      autocreq: '-ac:<username>:<api password>' YOU SHOULD USE THIS\n"
      "   ms      monitor sleep duration in milliseconds, default is 60000\n"
      "   exp     export ed2k-links to file\n"
      "   ext     comma separated extension list\n"
      "   log     write output to file\n"
      "   port    udp port used by ac\n"
      "   done\t   save processed-file-paths to file and exlude existing from proc\n"
      "   tout    timeout: '-tout:<seconds>:<number of retries>'\n"
      "   bsize   buffer for hashing: '-bsize:<size in KB (1024)>:<num of bufs (8)>'\n"
      "   host    host name of tolma udp api server, default is '" + kestro_config::kApiHost + "'\n"
      "  Output:   (exclusive)\n"
      "   s       Short (creq friendly)\n"
      "   l       List (codecs)\n"
      "   x       XML Old format\n"
      "   y       XML Creq format\n"
      "   N       No data output. Does not affect error messages or progress.\n"
      "  Control:\n"
      "   c       do _not_ reCurse into subfolders\n"
      "   i       skIp full parsing (only for testing)\n"
      "   m       Monitor folder(s)\n"
      "   n       add extra Newline after each file\n"
      "   p       Pause when done (hold cmd window)\n"
      "   q       pause after each file\n"
      "   r       Random file order\n"
      "   t       print Time used for each file\n"
      "   z       delete files after parsing\n"
      "   o       wait for respOnse when sending dumps\n"
      "   v       use \\n instead of \\r @ progress\n"
      "   w       supress progress (silent)\n"
      "  Hash:\n" +
      DigestHelpLines() +
      "   9       mp3 hash w/o metadata + melvan fingerprint (test)\n"
      "   a       All hash algorithms\n"
      "   h       Hash mode (no a/v parsing)\n"
      "   e       print Ed2k link\n"
      "   d       print Tolma link\n"
      "   g       print and Goto tolma link\n"
      "   u       print time Used\n"
      "Version:";
  return text;
}

std::string ResultLineSuffix(std::string_view libraryVersion) {
  // For a library version "2.0" this gives " 0.34.00 - 080318 OK (2.0 CVS)\n".
  return " 0.34.00 - 080318 OK (" + std::string(libraryVersion) + " CVS)\n";
}

namespace {

using Message = std::optional<std::string>;

// Opens one of the three run files, with the option's own three messages.
Message OpenRunFile(std::unique_ptr<RunFile>& slot, const std::string& path, const char* twice,
                    const char* noName, const char* failed) {
  // A repeated option is reported before an empty name is, and the slot is filled only when
  // RunFile::Open succeeds.
  if (slot) return twice;
  if (path.empty()) return noName;
  slot = RunFile::Open(path);
  if (!slot) return failed;
  return std::nullopt;
}

// Splits "first:second" at its first colon, which must stand at `minIndex` or later.
bool SplitPair(const std::string& value, size_t minIndex, std::string& first, std::string& second) {
  const size_t colon = value.find(':');
  // minIndex is the least length of the first part: "ab:cd" with minIndex 3 fails, while "1024:8"
  // with minIndex 1 gives "1024" and "8".
  if (colon == std::string::npos || colon < minIndex) return false;
  first = value.substr(0, colon);
  second = value.substr(colon + 1);
  return true;
}

Message ApplyBufferSize(Settings& s, const std::string& value) {
  std::string size, count;
  if (!SplitPair(value, 1, size, count)) return "Format is: '-bsize:<size in KB>:<number of buffers>'";
  const int32_t kb = ParseDecimalInt32(size);
  const int32_t buffers = ParseDecimalInt32(count);
  if (kb < 128) return "Buffer size must be at least 128 KB.";
  if (kb > 16384) return "Buffer size can not be more than 16MB.";
  if (buffers < 1) return "Number of buffers must be at least 1";
  if (buffers > 64) return "Number of buffers can't be more than 64";
  // The settings are written only after all four range checks pass; "1024:8" gives 8 buffers of
  // 1048576 bytes.
  s.ring.bufferCount = buffers;
  s.ring.bufferSize = kb * 1024;
  return std::nullopt;
}

Message ApplyTimeout(Settings& s, const std::string& value) {
  std::string seconds, retries;
  if (!SplitPair(value, 1, seconds, retries)) return "Format is: '-tout:<seconds>:<number of retries>'";
  // Unlike ApplyBufferSize, the fields are set before they are checked; a failing check still
  // stops ApplyOptions at once.
  s.timeoutSeconds = ParseDecimalInt32(seconds);
  s.retries = ParseDecimalInt32(retries);
  if (s.timeoutSeconds < 20) return "Timeout must be at least 20 seconds.";
  if (s.retries < 0) return "Number of retries can not be less than 0.";
  return std::nullopt;
}

Message ApplyAutoCreq(Settings& s, RunOptions& o, const std::string& value) {
  // The user name has at least 3 characters; every colon after the first is the key's.
  if (!SplitPair(value, 3, o.userName, o.apiPassword)) return "Format is: '-ac:<username>:<apipass>'";
  // This replaces any digest letters given in earlier words with these five, while letters in
  // later words still add to them.
  s.hashFlags = CRC | ED2K | MD5 | SHA | TTH;
  s.autoCreq = true;
  return std::nullopt;
}

// The digest type that an option letter selects; 0 for other letters.
int32_t DigestOfLetter(char letter) {
  for (const DigestDescriptor& row : kDigests)
    if (row.option == letter) return row.type;
  return 0;
}

Message ApplyLetters(Settings& s, RunOptions& o, std::string_view letters) {
  for (char letter : letters) {
    // Digest letters are matched first, so a letter that selects a digest never reaches the switch
    // below.
    if (const int32_t type = DigestOfLetter(letter)) {
      s.hashFlags |= type;
      continue;
    }
    switch (letter) {
      // 'a' assigns rather than adds, so it covers every digest letter before or after it.
      case 'a': s.hashFlags = kDigestTypeMask; break;
      case '9': s.mp3Mode = true; break;
      case 'h': s.hashMode = true; break;
      // The link outputs are built from the ed2k hash, so each of 'e', 'd' and 'g' turns it on.
      case 'e': s.outputFlags |= PrintEd2kLink; s.hashFlags |= ED2K; break;
      case 'd': s.outputFlags |= PrintFilePageLink; s.hashFlags |= ED2K; break;
      case 'g': s.outputFlags |= OpenFilePage | PrintFilePageLink; s.hashFlags |= ED2K; break;
      case 'u': s.outputFlags |= PrintTimeUsed; break;
      case 'v': s.outputFlags |= ProgressNewline; break;
      case 'w': s.outputFlags |= NoProgress; break;
      case 's': s.outputFormat = kFormatShort; break;
      case 'l': s.outputFormat = kFormatList; break;
      case 'x': s.outputFormat = kFormatKaldoc; break;
      case 'y': s.outputFormat = kFormatCreqXml; break;
      case 'N': s.noDataOutput = true; break;
      case 'c': o.recurse = false; break;
      case 'i': s.fullParse = false; break;
      case 'm': o.monitorSleepMs = 60000; break;
      case 'n': s.extraNewline = true; break;
      case 'o': s.waitForResponse = true; break;
      case 'p': s.pauseAtEnd = true; break;
      case 'q': s.pauseEachFile = true; break;
      case 'r': s.randomOrder = true; break;
      case 't': s.printProcTime = true; break;
      case 'z': {
        // The question is asked while the options are still being parsed, before any file is
        // touched; any answer but 'y' ends the run.
        ConsoleWrite("Are you sure you want to delete the files after parsing? (y/n) ");
        ConsoleFlush();
        if (ReadPromptChar() != 'y') return "ABORTED";
        s.deleteAfterParse = true;
        break;
      }
      default: break;  // every other character is ignored
    }
  }
  return std::nullopt;
}

Message ApplyOptionWord(Settings& s, RunOptions& o, const std::string& word) {
  auto value = [&](std::string_view prefix) -> std::optional<std::string> {
    // The match is by prefix only, and the value may be empty, which the file options report as
    // having no name.
    if (word.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return word.substr(prefix.size());
  };
  if (auto v = value("-log:"))
    return OpenRunFile(s.logFile, *v, "You can't have more that one -log:", "No log file name defined.",
                       "Failed to open log file.");
  if (auto v = value("-exp:")) {
    // The file is opened into a local and handed to SetExportFile, so a repeat is caught by
    // testing s.exportFile itself.
    if (s.exportFile) return "You can't have more that one -exp:";
    std::unique_ptr<RunFile> file;
    if (Message m = OpenRunFile(file, *v, "You can't have more that one -exp:", "No export file name defined.",
                                "Failed to open export file."))
      return m;
    SetExportFile(s, std::move(file));
    s.hashFlags |= ED2K;
    return std::nullopt;
  }
  if (auto v = value("-done:"))
    return OpenRunFile(s.doneFile, *v, "You can't have more that one -done:", "No file name defined.",
                       "Failed to open \"done\" file.");
  if (auto v = value("-ext:")) {
    o.extensionList = *v;
    return std::nullopt;
  }
  if (auto v = value("-port:")) {
    o.localPort = ParseDecimalInt32(*v);
    return std::nullopt;
  }
  if (auto v = value("-bsize:")) return ApplyBufferSize(s, *v);
  if (auto v = value("-tout:")) return ApplyTimeout(s, *v);
  if (auto v = value("-ac:")) return ApplyAutoCreq(s, o, *v);
  if (auto v = value("-host:")) {
    o.apiHost = *v;
    return std::nullopt;
  }
  if (auto v = value("-ms:")) {
    o.monitorSleepMs = ParseDecimalInt32(*v);
    if (o.monitorSleepMs < 100) return "Invalid monitor sleep duration.";
    return std::nullopt;
  }
  // A word matching no prefix is read as letters without its '-': "-log" without a colon gives
  // list format, wait for response and go to the link.
  return ApplyLetters(s, o, std::string_view(word).substr(1));
}

}  // namespace

std::optional<std::string> ApplyOptions(Settings& s, const std::vector<std::string>& args, RunOptions& o) {
  std::vector<std::string> words;
  // Every argument starting with '-' is an option and every other one is a path; with no path, the
  // help text is returned and no option is applied.
  for (const std::string& arg : args) (arg.starts_with('-') ? words : o.paths).push_back(arg);
  if (o.paths.empty()) return HelpText();

  // The default is set before the options, so a "-host:" word replaces it.
  if (o.apiHost.empty()) o.apiHost = kestro_config::kApiHost;
  for (const std::string& word : words)
    if (Message m = ApplyOptionWord(s, o, word)) return m;

  // The ring is set up after all the words, so the last -bsize counts; with one or two buffers it
  // is not set up here.
  if (s.ring.bufferCount > 2) InitReadBufferRing(s.ring);
  // The mp3 mode overrides the extension list and the digests, forces hash mode and skips the
  // checks below, so -ac together with 9 passes.
  if (s.mp3Mode) {
    o.extensionList = "mp3";
    s.hashMode = true;
    s.hashFlags = 0;
  } else {
    if (s.hashMode && (s.hashFlags & kDigestTypeMask) == 0)
      return "You have to select at least one hashing algorithm in hash mode.";
    if (s.autoCreq && !s.fullParse) return "Skip mode and autocreq is incompatible.";
    if (s.autoCreq && s.hashMode) return "Hash mode and autocreq is incompatible.";
  }
  // The UDP API is started only for autocreq, and a result of 0 ends the run with "FAIL".
  if (s.autoCreq && UdpApiInit(o.userName, o.apiPassword, o.apiHost, o.localPort, s.timeoutSeconds,
                               s.waitForResponse) == 0)
    return "FAIL";
  return std::nullopt;
}

std::string RunCommandLine(Settings& settings, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
    // Other local users can read a process's arguments: the API key must not stay there.
    if (args.back().starts_with("-ac:")) std::memset(argv[i] + 4, 'x', args.back().size() - 4);
  }
  RunOptions options;
  // Any message, the help text included, is returned in place of running; otherwise the result is
  // whatever CollectAndProcess gives.
  if (std::optional<std::string> message = ApplyOptions(settings, args, options)) return *message;
  return CollectAndProcess(settings, options);
}
