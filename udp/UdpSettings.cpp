/*
 * Reads the three shared 16-byte values from the user's settings file. LoadUdpSettings reads the
 * file with a size cap. ParseUdpSettings checks it line by line into a private copy and hands the
 * values over only when the whole text is valid. Every buffer that held secrets is wiped
 * afterwards.
 */
#include "udp/UdpSettings.h"

#include "KestroConfig.h"
#include "platform/Files.h"
#include "platform/Runtime.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks; a trailing '\r' is removed separately by the parser.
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

// Takes exactly 32 hex digits in either case, so "0aFF..." gives out[0] = 0x0a and out[1] = 0xff.
// Bytes written before a bad digit stay in out, which is why the parser works on a scratch copy.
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


}  // namespace

void UdpSharedValues::Wipe() {
  WipeSecret(initKey.data(), initKey.size());
  WipeSecret(initIv.data(), initIv.size());
  WipeSecret(reportIv.data(), reportIv.size());
}

std::string UdpSettingsPath() { return UserConfigFolder() + "/kestro/udp.conf"; }

bool ParseUdpSettings(std::string_view text, UdpSharedValues& values) {
  struct Field {
    std::string_view name;
    std::array<uint8_t, 16>* value;
    bool seen;
  };
  // Parsing goes into this local copy, so values is untouched when the text is rejected partway
  // through.
  UdpSharedValues parsed;
  Field fields[] = {{"init_key", &parsed.initKey, false},
                    {"init_iv", &parsed.initIv, false},
                    {"report_iv", &parsed.reportIv, false}};
  bool ok = true;
  while (ok && !text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without '\n' consumes the rest of the text.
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
      // A repeated name fails through seen, even when its value is valid.
      ok = !field.seen && ParseHex16(value, *field.value);
      field.seen = true;
    }
    // An unknown name rejects the file, and the while condition then ends the loop.
    if (!known) ok = false;
  }
  // Every name must appear, so an empty text or one with only comments fails here.
  for (const Field& field : fields) ok = ok && field.seen;
  if (ok) values = parsed;
  // The copy is wiped on success too, because values now holds its own copy.
  parsed.Wipe();
  return ok;
}

bool LoadUdpSettings(const std::string& path, UdpSharedValues& values) {
  std::string text;
  // Parsing runs only when the read succeeded within kUdpSettingsMaxBytes.
  const bool ok = ReadSmallFile(path, kestro_config::kUdpSettingsMaxBytes, text) && ParseUdpSettings(text, values);
  // text holds the values as hex digits, so it is cleared on every path.
  WipeSecret(text.data(), text.size());
  return ok;
}

std::string UdpSettingsProblem(const std::string& path) {
  return "ERROR: no valid UDP settings in " + path +
         " (it needs the lines 'init_key = ', 'init_iv = ' and 'report_iv = ', each followed by the"
         " service's 32 hex digits)\n";
}
