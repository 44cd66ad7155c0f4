/*
 * These tests cover language lookup. kCodesById maps each number to the codes that should give it,
 * and the first test walks every entry of kLanguageCodes, expecting the listed number or 1 for an
 * unlisted code. The other tests cover GetLanguageId on codes in any case, on names and on
 * overlong text. They also cover LanguageNameFromCode and LanguageIdName.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media/LanguageCodeTable.h"
#include "media/LanguageId.h"

namespace {

// The language number of every code whose name yields more than "unknown", as the
// service's code list gives them; every other code of the table yields 1.
const std::map<int, std::vector<std::string>> kCodesById = {
    {2, {"jpn", "ja"}},
    {3, {"ace", "chi", "zho", "zh"}},
    {4, {"cpe", "eng", "en", "enm", "ang"}},
    {5, {"deu", "ger", "de", "gmh", "goh", "gem"}},
    {6, {"cpf", "fra", "fre", "fr", "frm", "fro"}},
    {8, {"ita", "it"}},
    {9, {"esl", "spa", "es"}},
    {15, {"bel", "rus", "ru"}},
    {17, {"kor", "ko"}},
    {18, {"pol", "pl"}},
    {19, {"sve", "swe", "sv"}},
    {20, {"ara", "ar", "jrb"}},
    {21, {"cpp", "por", "pt"}},
    {23, {"nor", "no", "nno"}},
    {26, {"cat", "ca"}},
    {27, {"ces", "cze", "cs"}},
    {28, {"dan", "da"}},
    {29, {"dut", "nla", "nl", "dum"}},
    {31, {"grc", "ell", "gre", "el"}},
    {32, {"heb", "he"}},
    {33, {"hun", "hu"}},
    {35, {"lit", "lt"}},
    {37, {"tha", "th"}},
    {38, {"tur", "tr", "ota"}},
    {58, {"afa", "tut", "art", "map", "bat", "bnt", "ber", "cau", "cel", "cai", "crp", "cus", "dra", "esk", "fiu", "inc", "ine", "ira", "khi", "mis", "mkh", "nic", "ssa", "nai", "paa", "roa", "sem", "sit", "-", "sla", "sai"}},
    {61, {"ron", "rum", "ro"}},
    {62, {"may", "msa", "ms", "mal"}},
    {63, {"slk", "slo", "sk"}},
    {64, {"slv", "sl"}},
    {65, {"tat", "tt"}},
    {67, {"lav", "lv"}},
    {68, {"geo", "kat", "ka"}},
};

// The table is expected to hold exactly 560 entries.
TEST(LanguageTable, HoldsEveryCodeOnceAndEachYieldsItsNumber) {
  EXPECT_EQ(std::size(language_tables::kLanguageCodes), 560u);
  // expected inverts kCodesById into a map from code to number. If a code were listed twice, the
  // higher number would win, because the map is walked in ascending order.
  std::map<std::string, int> expected;
  for (const auto& [id, codes] : kCodesById)
    for (const std::string& code : codes) expected[code] = id;
  // known counts table entries whose code is listed, and the final check compares it with the
  // number of listed codes.
  size_t known = 0;
  for (const auto& entry : language_tables::kLanguageCodes) {
    std::string code(entry.code);
    auto found = expected.find(code);
    int id = found == expected.end() ? 1 : found->second;
    known += found != expected.end();
    EXPECT_EQ(GetLanguageId(code.c_str()), id) << code << " (" << entry.name << ")";
  }
  EXPECT_EQ(known, expected.size()) << "a listed code is missing from the table";
}

TEST(GetLanguageId, CodesInAnyCaseAndNames) {
  struct Case {
    const char* text;
    int id;
  };
  // "Mandarin Chinese" gives 41, not Chinese's 3, and "Brazilian Portuguese" gives Portuguese's
  // 21. "en-US" still gives 4. Codes left out of kCodesById, such as "gla" and "nah", give 1.
  const Case cases[] = {
      {"eng", 4},      {"ENG", 4},  {"en", 4},   {"English", 4},  {"en-US", 4},
      {"jpn", 2},      {"ja", 2},   {"JA", 2},   {"Japanese", 2}, {"chi", 3},
      {"zho", 3},      {"zh", 3},   {"Mandarin Chinese", 41},  // mandarin before chinese
      {"Brazilian Portuguese", 21},  // portuguese before brazilian
      {"", 1},         {"und", 1},  {"xx", 1},   {"gla", 1},      {"nah", 1},
      {"afa", 58},     {"gem", 5},  {"mal", 62}, {"th", 37},      {"Tha", 37},
      {"nno", 23},     {"cpe", 4},  {"ota", 38},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLanguageId(c.text), c.id) << c.text;
}

// Only the first 254 characters are searched. With 254 x's, "english" starts past the cut and the
// result is 1. With 247 x's, "English" ends at exactly 254 characters and gives 4.
TEST(GetLanguageId, OverlongNamesAreCutAfter254Characters) {
  std::string name = std::string(254, 'x') + "english";
  EXPECT_EQ(GetLanguageId(name.c_str()), 1);
  name = std::string(247, 'x') + "English";
  EXPECT_EQ(GetLanguageId(name.c_str()), 4);
}

// A known code gives its name, in any case. Any other text, "engl" included, returns the very
// pointer that was passed in.
TEST(LanguageNameFromCode, NameOfACodeOrTheTextItself) {
  EXPECT_STREQ(LanguageNameFromCode("ger"), "German");
  EXPECT_STREQ(LanguageNameFromCode("DE"), "German");
  EXPECT_STREQ(LanguageNameFromCode("-"), "Sino-Tibetan (Other)");
  EXPECT_STREQ(LanguageNameFromCode("jv/jw"), LanguageNameFromCode("jav"));
  const char* text = "English";
  EXPECT_EQ(LanguageNameFromCode(text), text);  // the same pointer
  const char* other = "xx";
  EXPECT_EQ(LanguageNameFromCode(other), other);
  // Whole texts only, no prefixes.
  const char* longer = "engl";
  EXPECT_EQ(LanguageNameFromCode(longer), longer);
}

TEST(LanguageIdName, NamedValuesAndUnknown) {
  // Numbers with no name of their own, such as 1, 7 and 100, give "Unknown".
  EXPECT_STREQ(LanguageIdName(1), "Unknown");
  EXPECT_STREQ(LanguageIdName(7), "Unknown");
  EXPECT_STREQ(LanguageIdName(100), "Unknown");
  EXPECT_STREQ(LanguageIdName(58), "Other");
  EXPECT_STREQ(LanguageIdName(3), "Chinese (unspecified)");
  EXPECT_STREQ(LanguageIdName(30), "Finnish");
  EXPECT_STREQ(LanguageIdName(68), "Georgian");
}

}  // namespace
