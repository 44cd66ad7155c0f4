#include "media/StreamChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KestroConfig.h"
#include "media/FileInfo.h"

namespace {

// --- MPEG-4 user data ---------------------------------------------------------------

constexpr uint8_t kUserDataStart[] = {0x00, 0x00, 0x01, 0xB2};

bool IsPrintable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

bool IsUserDataStart(std::span<const uint8_t> bytes, size_t i) {
  return std::equal(std::begin(kUserDataStart), std::end(kUserDataStart), bytes.begin() + i);
}

void AppendCapped(std::string& text, uint8_t byte) {
  if (text.size() < kestro_config::kUserDataTextLimit) text.push_back(static_cast<char>(byte));
}

// Copies the printable bytes of one user-data text starting at i. Two zero bytes end
// a text that counts; any other byte outside the printable range drops it. Returns
// false for a dropped text; i is left on the byte that ended the copy.
bool CopyUserDataText(std::span<const uint8_t> bytes, size_t& i, std::string& text) {
  const size_t length = bytes.size();
  while (i < length - 1) {
    const uint8_t byte = bytes[i];
    if (byte == 0 && bytes[i + 1] == 0) break;
    if (!IsPrintable(byte)) {
      text.clear();
      return false;
    }
    AppendCapped(text, byte);
    ++i;
  }
  // A text that runs to the end of the data takes its last byte too.
  if (IsPrintable(bytes[i])) AppendCapped(text, bytes[i]);
  return true;
}

std::string JoinWithBlanks(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined.push_back(' ');
    joined += text;
  }
  return joined;
}

// --- frame-interval statistics ------------------------------------------------------

constexpr size_t kHistogramSize = 2048;
constexpr int kMinIntervalStart = 2000;  // min never exceeds this
constexpr int kVariableSpread = 2;       // ms between the longest and shortest interval
constexpr int kVariableUnique = 7;       // repeated interval values that mean variable
constexpr int kHybridUnique = 4;         // ... and hybrid
constexpr float kHeaderRateLimit = 1000;  // header rates above this are not believed

// Whole milliseconds between two sorted timecodes. The difference is taken unsigned,
// so timecodes of any sign give the right span; spans past the int range saturate.
uint64_t MillisecondsBetween(int64_t earlier, int64_t later) {
  return (static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier)) / 1'000'000;
}

int IntervalMs(int64_t earlier, int64_t later) {
  const uint64_t ms = MillisecondsBetween(earlier, later);
  return ms > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                     : static_cast<int>(ms);
}

struct IntervalStats {
  int max = 0;
  int min = kMinIntervalStart;
  int64_t sum = 0;
  int mode = 0;
  int unique = 0;
};

IntervalStats CountIntervals(const std::vector<int64_t>& t) {
  IntervalStats stats;
  std::array<uint32_t, kHistogramSize> histogram{};
  for (size_t i = 1; i < t.size(); ++i) {
    const int d = IntervalMs(t[i - 1], t[i]);
    stats.max = std::max(stats.max, d);
    stats.min = std::min(stats.min, d);
    stats.sum += d;
    if (d >= 0 && static_cast<size_t>(d) < kHistogramSize) ++histogram[static_cast<size_t>(d)];
  }
  uint32_t best = 0;
  for (size_t d = 0; d < kHistogramSize; ++d) {
    if (histogram[d] > best) {
      best = histogram[d];
      stats.mode = static_cast<int>(d);
    }
    if (histogram[d] > 1) ++stats.unique;
  }
  return stats;
}

// Frames per second over the whole span plus one typical interval. All timecodes
// equal leave nothing to divide by: the rate is then unknown (0).
double SpanRate(const std::vector<int64_t>& t, int mode) {
  const uint64_t span = MillisecondsBetween(t.front(), t.back());
  const double divisor = static_cast<double>(span) + mode;
  if (divisor <= 0) return 0;
  return static_cast<double>(t.size()) * 1000 / divisor;
}

// Standard deviation of the intervals around an average that divides by the number of
// timecodes, in single precision as the figures are printed.
float IntervalDeviation(const std::vector<int64_t>& t, float avg) {
  float var = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const float diff = static_cast<float>(IntervalMs(t[i - 1], t[i])) - avg;
    var += diff * diff;
  }
  var /= static_cast<float>(t.size() - 1);
  return std::sqrt(var);
}

std::string FormatTimecodeNote(const IntervalStats& s, float avg, float std) {
  char note[160];
  std::snprintf(note, sizeof note, "tcs(max=%d,min=%d,mod=%d,avg=%.2f,std=%.3f,unq=%d)", s.max, s.min,
                s.mode, static_cast<double>(avg), static_cast<double>(std), s.unique);
  return note;
}

}  // namespace

void AddUniqueText(std::vector<std::string>& texts, std::string_view text) {
  if (text.empty()) return;
  if (std::find(texts.begin(), texts.end(), text) != texts.end()) return;
  texts.emplace_back(text);
}

std::string FindMpeg4UserData(std::span<const uint8_t> bytes) {
  const size_t length = bytes.size();
  if (length <= 4) return {};
  std::vector<std::string> texts;
  std::string text;
  int started = 0;
  size_t i = 0;
  while (i < length - 4) {
    if (!IsUserDataStart(bytes, i)) {
      ++i;
      continue;
    }
    i += 4;
    if (started > 0) {
      AddUniqueText(texts, text);
      text.clear();
    }
    ++started;
    if (!CopyUserDataText(bytes, i, text)) --started;
    // i stays on the byte that ended the text: it may begin the next start code.
  }
  AddUniqueText(texts, text);
  return JoinWithBlanks(texts);
}

void AnalyseTimecodes(std::vector<int64_t>& t, pelm::TrackVideo& video) {
  const size_t n = t.size();
  if (n < 2) {
    video.rate = 0;
    return;
  }
  std::sort(t.begin(), t.end());
  const IntervalStats stats = CountIntervals(t);
  if (static_cast<int64_t>(stats.max) - stats.min > kVariableSpread) video.rate = -1;
  const double fps = SpanRate(t, stats.mode);
  if (video.rate > kHeaderRateLimit) video.rate = static_cast<float>(fps);
  const float avg = static_cast<float>(stats.sum) / static_cast<float>(n);
  const float std = IntervalDeviation(t, avg);
  if (stats.unique >= kVariableUnique)
    video.rate = -1;
  else if (stats.unique >= kHybridUnique)
    video.rate = -2;
  else if (video.rate == 0)
    video.rate = static_cast<float>(fps);
  video.notes.push_back(FormatTimecodeNote(stats, avg, std));
}
