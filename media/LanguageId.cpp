/*
 * Maps a language text to the service's language number in two stages. A code is first swapped for
 * its English name by binary search in a case-insensitively sorted table. The lower-cased name is
 * then searched for the words of an ordered list, and the first word found gives the number.
 * LanguageIdName goes back from a number to a display name.
 */
#include "media/LanguageId.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "media/LanguageCodeTable.h"
#include "media/LanguageTables.h"
#include "platform/Text.h"

using namespace language_tables;

namespace {

// ASCII only: the tables are ASCII and the answer must not depend on the locale.
constexpr unsigned char Lower(char c) { return static_cast<unsigned char>(AsciiLower(c)); }

constexpr int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Lower(a[i]), y = Lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr bool CodesAreSorted() {
  for (size_t i = 1; i < std::size(kLanguageCodes); ++i) {
    if (CompareNoCase(kLanguageCodes[i - 1].code, kLanguageCodes[i].code) >= 0) return false;
  }
  return true;
}
// Checked at compile time because the std::lower_bound search in LanguageNameFromCode needs this
// order, and a duplicate code would make the hit ambiguous.
static_assert(CodesAreSorted(), "the language codes must be sorted and unique for the search");

}  // namespace

const char* LanguageNameFromCode(const char* text) {
  if (text == nullptr) return text;
  std::string_view key(text);
  const LanguageCode* end = std::end(kLanguageCodes);
  const LanguageCode* found =
      std::lower_bound(std::begin(kLanguageCodes), end, key, [](const LanguageCode& entry, std::string_view k) {
        return CompareNoCase(entry.code, k) < 0;
      });
  if (found != end && CompareNoCase(found->code, key) == 0) return found->name.data();
  return text;
}

int GetLanguageId(const char* text) {
  const char* name = LanguageNameFromCode(text);
  if (name == nullptr) return kLanguageUnknown;
  // Only the start of an overlong name is looked at, as in the old fixed buffer.
  const std::string copy = AsciiLower(std::string_view(name, strnlen(name, 254)));
  for (const LanguageWord& entry : kLanguageWords) {
    // The list order decides, not the position in the name: "Mandarin Chinese" matches "mandarin"
    // (41) before the list reaches "chinese" (3).
    if (copy.find(entry.word) != std::string::npos) return entry.id;
  }
  return kLanguageUnknown;
}

const char* LanguageIdName(int id) {
  for (const LanguageName& entry : kLanguageNames) {
    if (entry.id == id) return entry.name.data();
  }
  return kLanguageUnknownName.data();
}
