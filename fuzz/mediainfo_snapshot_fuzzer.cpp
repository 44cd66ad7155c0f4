// The snapshot of the media library's fields as the worker process hands it over.
// Whatever the bytes, parsing ends with a snapshot or nothing. A snapshot that parses
// serialises to no more bytes than it came from (a repeated name keeps its first
// value), and those bytes round-trip: they parse again and serialise to themselves.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "media/MediaInfoSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<MediaInfoSnapshot> snapshot = MediaInfoSnapshot::Parse(bytes);
  if (!snapshot) return 0;
  for (int kind = 0; kind < MediaInfoSnapshot::kKinds; ++kind) {
    if (snapshot->StreamCount(kind) > 0) snapshot->Get(kind, 0, "Format");
  }
  const std::string again = snapshot->Serialize();
  FUZZ_CHECK(again.size() <= bytes.size());
  auto re = MediaInfoSnapshot::Parse(again);
  FUZZ_CHECK(re && re->Serialize() == again);
  return 0;
}
