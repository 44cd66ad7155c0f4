// The done file as the run reads it: byte-order mark, UTF-16 to UTF-8, line
// splitting, the done set, and the order the file list is sorted in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "driver/FileCollection.h"
#include "platform/Text.h"

namespace {

void CheckDecoding(std::string_view bytes, const std::string& text) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // Whatever the units were, unpaired surrogates included, the result is UTF-8.
    FUZZ_CHECK(IsValidUtf8(text));
    FUZZ_CHECK(text.size() <= (bytes.size() - 2) / 2 * 3);
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    FUZZ_CHECK(text == bytes.substr(3));
  } else {
    FUZZ_CHECK(text == bytes);
  }
}

// The comparator must be a strict weak order, or std::sort may run off the list.
void CheckOrder(std::vector<std::string> lines) {
  if (lines.size() > 64) lines.resize(64);
  for (size_t i = 0; i < lines.size(); ++i) {
    FUZZ_CHECK(CompareUtf16Order(lines[i], lines[i]) == 0);
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const int ab = CompareUtf16Order(lines[i], lines[j]);
      FUZZ_CHECK(ab == -CompareUtf16Order(lines[j], lines[i]));
      FUZZ_CHECK((ab == 0) == (lines[i] == lines[j]));
    }
  }
  SortFileList(lines);
  for (size_t i = 1; i < lines.size(); ++i) FUZZ_CHECK(CompareUtf16Order(lines[i - 1], lines[i]) <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = DecodeDoneFileText(bytes);
  CheckDecoding(bytes, text);

  std::vector<std::string> lines;
  SplitString(text, lines, "\r\n", false);
  for (const std::string& line : lines) FUZZ_CHECK(!line.empty() && line.find_first_of("\r\n") == std::string::npos);

  CreateDoneSet();
  LoadDoneSet(bytes);
  for (const std::string& line : lines) FUZZ_CHECK(!IsNotDone(line));
  FUZZ_CHECK(IsNotDone(""));
  MarkListedDone({text + "\n"});
  FUZZ_CHECK(!IsNotDone(text + "\n"));
  FreeDoneSet();

  CheckOrder(lines);
  return 0;
}
