/*
 * Forwards each step of the scan to a MatroskaClusterReader created in Setup, which reports the
 * file position back for the progress figure; without a reader every step reports no further
 * element and no error.
 */
#include "matroska/MatroskaClusterScan.h"

#include "matroska/MatroskaClusterReader.h"
#include "matroska/MatroskaInfoParser.h"

MatroskaClusterScan::MatroskaClusterScan() = default;

MatroskaClusterScan::~MatroskaClusterScan() {
  if (reader) reader->Close();
}

int MatroskaClusterScan::Setup(MatroskaInfoParser* scanParser) {
  parser = scanParser;
  if (!parser || parser->GetTrackCount() == 0) return -1;
  fileName = parser->GetFileName();
  fileSize = parser->GetFileSize();
  reader = std::make_unique<MatroskaClusterReader>(*this);
  reader->Open();
  return 0;
}

bool MatroskaClusterScan::HasError() const { return reader && reader->errorFlag; }

bool MatroskaClusterScan::ScanNextElement() { return reader && reader->ScanNextElement(); }

float MatroskaClusterScan::GetProgress() const {
  if (fileSize == 0) return 100;
  // Example: position 50 of a 200-byte file gives 25.
  return static_cast<float>(static_cast<double>(position) * 100.0 / static_cast<double>(fileSize));
}
