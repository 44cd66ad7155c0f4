// The MPEG audio frame walk (first frame, next frames, last and previous) and the
// VBR scan over arbitrary bytes.
#include <cstdint>
#include <memory>

#include "FuzzInputFile.h"
#include "audio/MPAException.h"
#include "audio/MPEGAudioFile.h"
#include "audio/Mp3VbrScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IsMp3Vbr(data, static_cast<int>(size));
  try {
    CMPEGAudioFile file(WriteFuzzInput(data, size));
    int frames = 0;
    for (auto frame = file.MoveToFrame(CMPEGAudioFile::First, nullptr); frame && frames < 100000;
         frame = file.MoveToFrame(CMPEGAudioFile::Next, frame.get())) {
      if (frame->Header().hasCRC) frame->VerifyCRC();
      ++frames;
    }
    auto last = file.MoveToFrame(CMPEGAudioFile::Last, nullptr);
    if (last) file.MoveToFrame(CMPEGAudioFile::Previous, last.get());
  } catch (const CMPAException&) {
    // No frame at all: what the caller reports.
  }
  return 0;
}
