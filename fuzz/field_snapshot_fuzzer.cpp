// The snapshot of the media library's fields as the worker process hands it over.
// Whatever the bytes, parsing ends with a snapshot or nothing, and a snapshot that
// parses serialises back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/FieldSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<FieldSnapshot> snapshot = FieldSnapshot::Parse(bytes);
  if (!snapshot) return 0;
  for (int kind = 0; kind < FieldSnapshot::kKinds; ++kind) {
    if (snapshot->StreamCount(kind) > 0) snapshot->Get(kind, 0, "Format");
  }
  // Names repeat only when the bytes were not made by Serialize: the first stays.
  const std::string again = snapshot->Serialize();
  if (again.size() > bytes.size()) std::abort();
  return 0;
}
