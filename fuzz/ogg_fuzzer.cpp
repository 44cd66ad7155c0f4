// The Ogg page and packet reader with the OGM fill over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzInputFile.h"
#include "media/FileInfo.h"
#include "media/OGM.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OGM container(WriteFuzzInput(data, size));
  // Every step reads at least one page, so an input ends long before this bound.
  for (int step = 0; step < 100000 && container.ParseStep() >= 0; ++step) {
  }
  pelm::FileInfo info;
  container.Fill(info);
  container.Release();
  return 0;
}
