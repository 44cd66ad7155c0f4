// The mp3 mode's look at a file: tag locators, the tag list, the VBR headers, the
// frame walk with its printout, and the audio hash over what the tags leave.
#include <cstdint>
#include <cstdio>

#include "FuzzInputFile.h"
#include "audio/MPAException.h"
#include "audio/MPEGAudioFile.h"
#include "audio/mp3mode/Mp3Analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteFuzzInput(data, size);
  try {
    CMPEGAudioFile file(path);
    if (const CVBRHeader* vbr = file.VBRHeader()) {
      for (float percent : {-1.0f, 0.0f, 33.3f, 99.5f, 100.0f}) vbr->GetOffsetAtPercent(percent);
    }
  } catch (const CMPAException&) {
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  char sha1[64];
  int32_t duration = 0;
  HashMp3Audio(path, in, static_cast<int64_t>(size), sha1, duration);
  std::fclose(in);
  return 0;
}
