#include "udp/UdpSettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than three lines need; a larger file is not ours.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex16(std::string_view text, std::array<uint8_t, 16>& out) {
  if (text.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "~";
}

}  // namespace

void WipeSecret(void* data, size_t length) {
  if (data != nullptr && length > 0) explicit_bzero(data, length);
}

void UdpSharedValues::Wipe() {
  WipeSecret(initKey.data(), initKey.size());
  WipeSecret(initIv.data(), initIv.size());
  WipeSecret(reportIv.data(), reportIv.size());
}

std::string UdpSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestro/udp.conf";
  return HomeFolder() + "/.config/kestro/udp.conf";
}

bool ParseUdpSettings(std::string_view text, UdpSharedValues& values) {
  struct Field {
    std::string_view name;
    std::array<uint8_t, 16>* value;
    bool seen;
  };
  UdpSharedValues parsed;
  Field fields[] = {{"init_key", &parsed.initKey, false},
                    {"init_iv", &parsed.initIv, false},
                    {"report_iv", &parsed.reportIv, false}};
  bool ok = true;
  while (ok && !text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      ok = false;
      break;
    }
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    bool known = false;
    for (Field& field : fields) {
      if (field.name != name) continue;
      known = true;
      ok = !field.seen && ParseHex16(value, *field.value);
      field.seen = true;
    }
    if (!known) ok = false;
  }
  for (const Field& field : fields) ok = ok && field.seen;
  if (ok) values = parsed;
  parsed.Wipe();
  return ok;
}

bool LoadUdpSettings(const std::string& path, UdpSharedValues& values) {
  // Non-blocking open and a regular-file check, so that a FIFO in its place cannot
  // hold the run up.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  std::string text;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<uint64_t>(info.st_size) <= kMaxSettingsBytes;
  if (ok) {
    text.resize(kMaxSettingsBytes + 1);
    size_t used = 0;
    while (used < text.size()) {
      const ssize_t got = read(fd, text.data() + used, text.size() - used);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      used += static_cast<size_t>(got);
    }
    ok = ok && used <= kMaxSettingsBytes && ParseUdpSettings(std::string_view(text.data(), used), values);
  }
  close(fd);
  WipeSecret(text.data(), text.size());
  return ok;
}

std::string UdpSettingsProblem(const std::string& path) {
  return "ERROR: no valid UDP settings in " + path +
         " (it needs the lines 'init_key = ', 'init_iv = ' and 'report_iv = ', each followed by the"
         " service's 32 hex digits)\n";
}
