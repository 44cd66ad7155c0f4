// The AVI chunk walker over arbitrary bytes: headers, a full walk, the counts. The
// file is walked twice, with small reads and as a stream (a file not in the page
// cache): both walks must find the same.
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "media/AVIRiffParser.h"

namespace {

void WalkAll(AVIRiffParser& walker) {
  // Every step consumes file bytes, so the walk ends; the bound only catches a hang.
  for (int steps = 0; walker.GetProgress() >= 0; ++steps)
    if (steps > 1000000) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size);
  AVIRiffParser walker(path, true);
  WalkAll(walker);
  AVIRiffParser streamed(path, true, AVIRiffParser::Reading::Stream);
  WalkAll(streamed);
  FUZZ_CHECK(walker.HeldOutput() == streamed.HeldOutput());
  FUZZ_CHECK(walker.ErrorCode() == streamed.ErrorCode());
  FUZZ_CHECK(walker.RiffCount() == streamed.RiffCount());
  const AviWalkerCounts counts = walker.Counts();
  const AviWalkerCounts other = streamed.Counts();
  FUZZ_CHECK(counts.moviTotal == other.moviTotal && counts.moviRemaining == other.moviRemaining);
  FUZZ_CHECK(counts.anyRiffHadMovi == other.anyRiffHadMovi);
  // Every head read moves the walk on by 4 bytes or more inside one RIFF, and each RIFF's
  // walk ends with it: the heads grow with the file, however its RIFFs overlap.
  FUZZ_CHECK(walker.HeadsRead() <= static_cast<int64_t>(size / 2) + 16);
  for (int i = 0; i < AviWalkerCounts::kStreams; ++i) {
    FUZZ_CHECK(counts.captureBytes[i] <= AVIRiffParser::kCaptureBytes);
    FUZZ_CHECK(counts.streamBytes[i] == other.streamBytes[i]);
    FUZZ_CHECK(counts.captureBytes[i] == other.captureBytes[i]);
    if (counts.captureBytes[i] > 0)
      FUZZ_CHECK(std::memcmp(counts.capture[i], other.capture[i], counts.captureBytes[i]) == 0);
  }
  return 0;
}
