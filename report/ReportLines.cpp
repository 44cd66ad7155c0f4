/*
 * Shared line pieces for the text reports: durations as "hh:mm:ss", byte counts scaled to units,
 * warning lines for parse codes and for overhead, plus the reference duration and a track's
 * language number. Each writer appends to a ReportStream, and PrintSize and PrintOverheadWarning
 * both switch the stream to fixed notation with two decimals, which every later number on that
 * stream inherits.
 */
#include "report/ReportLines.h"

#include <cmath>
#include <iterator>

#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "report/ReportStream.h"
#include "platform/Saturate.h"

void PrintDuration(ReportStream& stream, float seconds, const char* prefix, bool newline, bool withSeconds) {
  // Adds 0.5 before truncating, so seconds round to nearest: 3661.6 becomes 3662 and prints
  // "01:01:02"; NaN gives 0.
  const int32_t s = TruncateToInt32(static_cast<double>(seconds) + 0.5);
  stream << prefix;
  stream.WriteZeroFilled(s / 3600, 2);
  stream << ':';
  // Minutes within the hour are the whole minutes less the whole hours times 60: for 3662 that is
  // 61 - 60 = 1.
  stream.WriteZeroFilled(s / 60 - (s / 3600) * 60, 2);
  stream << ':';
  stream.WriteZeroFilled(s % 60, 2);
  if (withSeconds) stream << " (" << seconds << ')';
  if (newline) stream << '\n';
}

void PrintSize(ReportStream& stream, double value, const char* prefix, bool newline) {
  static constexpr const char* kUnits[] = {" B", " KB", " MB", " GB", " TB", " PB", " EB"};
  constexpr size_t kLastUnit = std::size(kUnits) - 1;
  double v = value;
  size_t unit = 0;
  // A non-finite value never comes into range; it is shown as it is, in bytes.
  if (std::isfinite(v)) {
    // Divides by 1024 until the magnitude is below 1000 or the last unit is reached: 1,500,000
    // goes to 1464.84 and then to 1.43 " MB".
    while (!(v >= 0 && v < 1000) && !(v > -1000 && v <= 0) && unit < kLastUnit) {
      v /= 1024;
      ++unit;
    }
  }
  stream << prefix;
  stream.SetFixed(2);
  stream << v << kUnits[unit] << " (";
  if (std::isfinite(value))
    stream << static_cast<long long>(TruncateToInt64(value));
  else
    stream << value;
  stream << ')';
  if (newline) stream << '\n';
}

bool PrintReturnCodeWarning(int code, ReportStream& stream) {
  if (code == 0) return false;
  if (code < 0)
    stream << " WARNING: This file is most likely corrupt. The numbers cannot be trusted. (";
  else
    stream << " WARNING: It's something funny with this file. Please check the numbers before creqing. (";
  stream << code << ")\n";
  return true;
}

bool PrintOverheadWarning(double diskBytes, double bitrateBytes, ReportStream& stream) {
  const double d = std::fabs(diskBytes - bitrateBytes);
  // A relative limit comes first: 2 MB off on a 100 MB file is 2 %, so the line shows a
  // percentage.
  if (d > 0.015 * diskBytes) {
    stream.SetFixed(2);
    stream << " WARNING: Much overhead! (" << d * 100 / diskBytes << "%)\n";
    return true;
  }
  // Catches large files whose 1.5 % exceeds 4 MB: 5 MB off on 1000 MB is 0.5 % but still warned,
  // in MB of 1048576 bytes.
  if (d / 1048576 > 4) {
    stream.SetFixed(2);
    stream << " WARNING: Much overhead! (" << d / 1048576 << " MB)\n";
    return true;
  }
  return false;
}

float ReferenceDuration(const pelm::FileInfo& info) {
  float duration = info.duration;
  for (const auto& track : info.tracks) {
    if (track->GetType() == pelm::TrackTypeVideo && track->duration > 0) duration = track->duration;
  }
  return duration;
}

int TrackLanguageId(const pelm::Track& track) {
  int id = GetLanguageId(track.language.c_str());
  // A result of 1 or less from the language text falls back to the title's.
  if (id <= 1) id = GetLanguageId(track.title.c_str());
  return id;
}
