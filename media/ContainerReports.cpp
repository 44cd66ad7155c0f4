/*
 * Renders a container as text in one of four report formats, or hands it to the XML writers; each
 * free function answers -1 for a null container.
 */
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "media/MediaContainer.h"
#include "media/ReportWriters.h"

int MediaContainer::WriteReport(char* buffer, unsigned size, int format) {
  using Writer = void (*)(MediaContainer&, std::ostream&);
  static constexpr Writer kWriters[] = {WriteDetailedReport, WriteKaldocReport, WriteShortReport,
                                        WriteListReport};
  // Format 0 to 3 picks the detailed, Kaldoc, short or list writer; any other value returns -3
  // before anything is written.
  if (format < 0 || format >= static_cast<int>(std::size(kWriters))) return -3;
  std::ostringstream stream;
  kWriters[format](*this, stream);
  const std::string text = stream.str();
  // The caller terminates the text itself; room for that NUL is left.
  size_t count = size == 0 ? 0 : std::min<size_t>(size - 1, text.size());
  // With size 10 and a 25-byte text, 9 bytes are copied and 9 returned; size 0 copies nothing and
  // returns 0.
  if (count > 0) std::memcpy(buffer, text.data(), count);
  return static_cast<int>(count);
}

int WriteMediaReport(MediaContainer* container, char* buffer, unsigned size, int format) {
  if (container == nullptr) return -1;
  return container->WriteReport(buffer, size, format);
}

int WriteMediaXml(MediaContainer* container, TiXmlElement* parent) {
  if (container == nullptr) return -1;
  return container->WriteXml(parent);
}

int WriteMediaAudioXml(MediaContainer* container, TiXmlElement* parent) {
  if (container == nullptr) return -1;
  return container->WriteAudioXml(parent);
}
