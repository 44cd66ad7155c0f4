#pragma once

class MediaContainer;
class ReportStream;
class TiXmlElement;

// The report writers, one per report format; each builds its own record from the
// container and writes the whole report into the stream. Their bodies live with the
// report code; WriteMediaReport picks one by format.
void WriteDetailedReport(MediaContainer& container, ReportStream& stream);  // format 0
void WriteKaldocReport(MediaContainer& container, ReportStream& stream);    // format 1
void WriteShortReport(MediaContainer& container, ReportStream& stream);     // format 2
void WriteListReport(MediaContainer& container, ReportStream& stream);      // format 3

// The container's "pelm" element, appended to `parent`: 0 when the container type is
// one the service accepts, 1 otherwise.
int WriteCreqElement(MediaContainer& container, TiXmlElement& parent);
// The audio values and tag texts of the file, appended straight into `parent`.
void WriteAudioTagElements(MediaContainer& container, TiXmlElement& parent);

// The buffer the driver hands WriteMediaReport; a result of one less than
// this means the report was cut.
inline constexpr unsigned kReportBufferSize = 65536;
