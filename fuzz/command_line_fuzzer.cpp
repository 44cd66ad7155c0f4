// The option parser: option words, combined letters and their checks, up to the
// start of the UDP client. The input is the argument list, one argument per line.
//
// Whatever reaches outside the process is pinned down first: run-file names become
// names inside a private temporary folder, the server is 127.0.0.1 with no local
// port, no UDP settings exist (so autocreq ends before anything is sent),
// standard input is empty (the delete question is answered "no"). The ring is
// allocated whole, and under ASan that costs a hundred inputs' time, so it is kept
// small: without -bsize it has two buffers (none allocated), and a ring above the
// default 8 MiB gets fewer buffers, which keeps every message reachable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "driver/CommandLine.h"
#include "driver/FileLoop.h"
#include "driver/Settings.h"
#include "platform/Text.h"
#include "udp/UdpApi.h"

namespace {

std::string g_folder;
constexpr int64_t kMaxRingKb = 8 * 1024;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

std::string Pinned(std::string word) {
  for (std::string_view prefix : {"-log:", "-exp:", "-done:"}) {
    if (!word.starts_with(prefix)) continue;
    const std::string value = word.substr(prefix.size());
    if (value.empty()) return word;
    // A name in a missing folder fails to open, every other name is one file here.
    return std::string(prefix) + g_folder + (value.find('/') != std::string::npos ? "/missing/run-file" : "/run-file");
  }
  if (word.starts_with("-host:")) return "-host:127.0.0.1";
  if (word.starts_with("-bsize:")) {
    const size_t colon = word.find(':', 7);
    if (colon == std::string::npos) return word;
    const int64_t kb = ParseDecimalInt32(word.substr(7, colon - 7));
    const int64_t buffers = ParseDecimalInt32(word.substr(colon + 1));
    if (kb > 0 && buffers > 0 && kb * buffers > kMaxRingKb)
      return word.substr(0, colon + 1) + std::to_string(std::max<int64_t>(1, kMaxRingKb / kb));
    return word;
  }
  if (word.starts_with("-port:")) {
    const int32_t port = ParseDecimalInt32(word.substr(6));
    if (port > 0 && port <= 65535) return "-port:0";
  }
  return word;
}

std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 32) {
    const size_t end = rest.find('\n');
    args.push_back(Pinned(std::string(rest.substr(0, end))));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return args;
}

// What a run that goes on may rely on.
void CheckSettings(const Settings& s, const RunOptions& o) {
  FUZZ_CHECK(s.ring.bufferCount >= 1 && s.ring.bufferCount <= 64);
  FUZZ_CHECK(s.ring.bufferSize >= 128 * 1024 && s.ring.bufferSize <= 16384 * 1024);
  FUZZ_CHECK(s.ring.bufferCount <= 2 || s.ring.memory != nullptr);
  FUZZ_CHECK(s.timeoutSeconds >= 20 && s.retries >= 0);
  FUZZ_CHECK(o.monitorSleepMs == 0 || o.monitorSleepMs >= 100);
  FUZZ_CHECK(!o.paths.empty());
  if (s.mp3Mode) FUZZ_CHECK(s.hashMode && o.extensionList == "mp3");
  if (s.hashMode && !s.mp3Mode) FUZZ_CHECK((s.hashFlags & kDigestTypeMask) != 0);
  // Without UDP settings autocreq can never get going.
  FUZZ_CHECK(!s.autoCreq || s.mp3Mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/kestro-fuzz-options-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  g_folder = folder;
  std::atexit(RemoveFolder);
  setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
  setenv("HOME", folder, 1);
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = Arguments(data, size);
  Settings settings;
  InitSettings(settings);
  settings.ring.bufferCount = 2;
  RunOptions options;
  const std::optional<std::string> message = ApplyOptions(settings, args, options);
  if (!message) CheckSettings(settings, options);
  bool anyPath = false;
  for (const std::string& arg : args) anyPath = anyPath || !arg.starts_with('-');
  if (!anyPath) FUZZ_CHECK(message == HelpText());

  UdpApiShutdown();
  if (settings.ring.bufferCount > 2) FreeReadBufferRing(settings.ring);
  std::clearerr(stdin);
  return 0;
}
