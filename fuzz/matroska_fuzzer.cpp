// The Matroska reader on any bytes: probe, header parse and the full block scan,
// as the MKV container runs them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzInputFile.h"
#include "matroska/MatroskaClusterScan.h"
#include "matroska/MatroskaInfoParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The boxes and warnings would flood the fuzzer's output.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  if (!quiet) std::abort();
  MatroskaInfoParser parser(WriteFuzzInput(data, size));
  parser.readLargeSeekHead = false;
  parser.readAttachments = true;
  if (!parser.isMatroska || parser.ParseFile() != 0) return 0;
  MatroskaClusterScan scan;
  scan.Setup(&parser);
  while (!scan.HasError() && scan.ScanNextElement()) {
  }
  // What the container reads afterwards.
  for (int i = 0; i < parser.GetTrackCount(); ++i) (void)parser.GetTrack(static_cast<size_t>(i))->GetDurationFromBlocks();
  (void)scan.GetProgress();
  return 0;
}
