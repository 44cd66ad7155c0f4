// The AVI chunk walker over arbitrary bytes: headers, a full walk, the counts.
#include <cstdint>

#include "FuzzInputFile.h"
#include "media/AVIRiffParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AVIRiffParser walker(WriteFuzzInput(data, size));
  // Every step consumes file bytes, so the walk ends; the bound only catches a hang.
  for (int steps = 0; walker.GetProgress() >= 0; ++steps)
    if (steps > 1000000) __builtin_trap();
  const AviWalkerCounts counts = walker.Counts();
  for (int i = 0; i < AviWalkerCounts::kStreams; ++i)
    if (counts.captureBytes[i] > AVIRiffParser::kCaptureBytes) __builtin_trap();
  return 0;
}
