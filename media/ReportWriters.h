#pragma once
#include <ostream>

class MediaContainer;

// The text report writers, one per report format; each builds its own record
// from the container and writes the whole report into the stream. Their bodies
// live with the report code; MediaContainer::WriteReport picks one by format.
void WriteDetailedReport(MediaContainer& container, std::ostream& stream);  // format 0
void WriteKaldocReport(MediaContainer& container, std::ostream& stream);    // format 1
void WriteShortReport(MediaContainer& container, std::ostream& stream);     // format 2
void WriteListReport(MediaContainer& container, std::ostream& stream);      // format 3
