#include "report/ContainerReports.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "media/MediaContainer.h"
#include "report/ReportStream.h"
#include "report/ReportWriters.h"

int WriteMediaReport(MediaContainer* container, char* buffer, unsigned size, int format) {
  if (container == nullptr) return -1;
  using Writer = void (*)(MediaContainer&, ReportStream&);
  static constexpr Writer kWriters[] = {WriteDetailedReport, WriteKaldocReport, WriteShortReport,
                                        WriteListReport};
  if (format < 0 || format >= static_cast<int>(std::size(kWriters))) return -3;
  // No room even for the terminator the caller adds: refuse rather than write past it.
  if (buffer == nullptr || size == 0) return -3;
  ReportStream stream;
  kWriters[format](*container, stream);
  const std::string& text = stream.str();
  // The caller terminates the text itself; room for that NUL is left.
  size_t count = std::min<size_t>({size - 1, text.size(), static_cast<size_t>(INT_MAX)});
  if (count > 0) std::memcpy(buffer, text.data(), count);
  return static_cast<int>(count);
}

int WriteMediaXml(MediaContainer* container, TiXmlElement* parent) {
  if (container == nullptr || parent == nullptr) return -1;
  return WriteCreqElement(*container, *parent);
}

int WriteMediaAudioXml(MediaContainer* container, TiXmlElement* parent) {
  if (container == nullptr || parent == nullptr) return -1;
  WriteAudioTagElements(*container, *parent);
  return 0;
}
