#include "driver/ParseAndReport.h"

#include <cstring>
#include <memory>

#include <tinyxml.h>

#include "hash/DigestTable.h"
#include "media/MediaContainer.h"
#include "report/ContainerReports.h"
#include "report/ReportWriters.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "report/XmlHelpers.h"
#include "report/XmlPrinter.h"
#include "udp/UdpApi.h"

namespace {

// The writers stop at one byte less than the buffer; a report of that length was cut.
constexpr int kReportCutLength = static_cast<int>(kReportBufferSize) - 1;

// The creq "file" element: the size, the hash texts, then the container's own element.
int BuildFileElement(const Settings& settings, MediaContainer* container, TiXmlElement* file, int64_t size) {
  const HashResults& h = settings.hashes;
  if (size > 0) AddRawTextElement(file, "size", std::to_string(size));
  for (DigestIndex index : kCreqOrder) {
    const DigestDescriptor& row = kDigests[index];
    AddRawTextElement(file, std::string(row.name).c_str(), DigestText(h, row));
    if (row.type == ED2K && std::strcmp(h.ed2k_alt, h.ed2k) != 0) AddRawTextElement(file, "ed2k_alt", h.ed2k_alt);
  }
  return WriteMediaXml(container, file);
}

void WriteTextReport(const Settings& settings, MediaContainer* container, std::string& report,
                     const std::string& path) {
  auto buffer = std::make_unique<char[]>(kReportBufferSize);
  int length = WriteMediaReport(container, buffer.get(), kReportBufferSize, settings.outputFormat);
  if (length < 0) length = 0;
  if (length > 0) {
    report.append(buffer.get(), static_cast<size_t>(length));
    if (settings.outputFormat == kFormatList) {
      report += '\t';
      report += DisplayText(path);
      report += '\n';
    }
  }
  if (length == kReportCutLength) report += "\nWarning: The buffer was too small!\n";
  if (length == 0 && settings.outputFormat != kFormatList) report += "Failed.\n";
}

}  // namespace

int StepToEnd(const Settings& settings, const std::function<float()>& step) {
  float p = step();
  int n = 1;
  while (p >= 0 && n < 10) {
    p = step();
    ++n;
  }
  if (!settings.fullParse) return n;
  const bool progress = (settings.outputFlags & NoProgress) == 0;
  const bool newline = (settings.outputFlags & ProgressNewline) != 0;
  while (p >= 0) {
    if (progress && n % 10 == 0) {
      ConsolePrintf("%sP %05.2f%%", newline ? "\n" : "\r", static_cast<double>(p));
      ConsoleFlush();
    }
    p = step();
    ++n;
  }
  if (progress && n >= 2) {
    ConsoleWrite(newline ? "\n" : "\r        \r");
    ConsoleFlush();
  }
  return n;
}

int ParseAndReport(Settings& settings, std::string& report, const std::string& path, int64_t size,
                   const std::function<bool()>& stillTheFileOpened) {
  std::string notAnalysed;
  const MediaContainerHandle owned(OpenMediaContainer(path, settings.fullParse, &notAnalysed));
  MediaContainer* const container = owned.get();
  if (container == nullptr && !notAnalysed.empty()) {
    report += notAnalysed;
    return kNotAnalysed;
  }
  if (container == nullptr) {
    report += " ERROR: Failed to parse the file! (Possibly not a media file)\n";
    return kNotMedia;
  }
  StepToEnd(settings, [container] { return StepMediaContainer(container); });

  TiXmlDocument document;
  int rc = 1;
  if (settings.autoCreq || settings.outputFormat == kFormatCreqXml) {
    auto* file = new TiXmlElement("file");
    document.LinkEndChild(file);
    rc = BuildFileElement(settings, container, file, size);
  }
  // Only a container type the service knows is sent.
  if (settings.autoCreq && rc == 0) {
    const std::string compact = PrintXml(document, "", "");
    // The element pairs the hashes of the open file with this analysis of the path: it
    // goes out only while both are of one file. A report takes its number when its send,
    // or the renewal before it, is tried, so one skipped before that moves no renewal; a
    // renewal made for it stays made for the next.
    if (!stillTheFileOpened()) return kFileChanged;
    if (!UdpApiRenewSessionIfDue(settings.reportCount, settings.renewedForReport, settings.retries))
      return kRenewalFailed;
    if (!stillTheFileOpened()) return kFileChanged;
    ++settings.reportCount;
    if (!UdpApiSendReport(compact.data(), static_cast<int>(compact.size()), settings.retries)) {
      ConsoleWrite("Giving up!\n");
      ConsoleFlush();
      return kNotDelivered;
    }
  }
  if (settings.outputFormat == kFormatCreqXml)
    report += PrintXml(document, " ", "\n");
  else
    WriteTextReport(settings, container, report, path);
  // With letter z the file loop deletes the file once its entries are written.
  return kAnalysed;
}
