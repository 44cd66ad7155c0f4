// The tag field reader over arbitrary file ends, and one APE item block parsed directly.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInputFile.h"
#include "audio/TagFieldReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTagFieldReader reader(WriteFuzzInput(data, size));
  for (int i = 0; const CTagField* field = reader.GetField(i); ++i)
    if (std::strlen(reinterpret_cast<const char*>(field->GetValue())) > static_cast<size_t>(field->GetValueLength()))
      __builtin_trap();
  // The input as an item block on its own, exactly its size, so any read past it shows.
  std::vector<uint8_t> block(data, data + size);
  int64_t used = 0;
  for (int64_t at = 0; at < static_cast<int64_t>(size);) {
    if (reader.ParseField(block.data() + at, static_cast<int64_t>(size) - at, used) != 0) break;
    if (used <= 0 || used > static_cast<int64_t>(size) - at) __builtin_trap();
    at += used;
  }
  return 0;
}
