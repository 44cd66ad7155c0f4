/*
 * Holds the constant tables that GetLanguageId and LanguageIdName search: words to find in a
 * lower-cased English name with the number each gives, and numbers with their display names. Every
 * number kLanguageWords can give has an entry in kLanguageNames.
 */
#pragma once
#include <string_view>

// Words searched in a language's English name, and the service's display names.
namespace language_tables {

struct LanguageWord {
  // Matched as a substring, so an entry also fires inside a longer word; several words may give
  // one number, as "english", "en-us" and "en-uk" all give 4.
  std::string_view word;  // lower case; found anywhere in the lower-cased name
  int id;
};

// First word found wins: "mandarin" and "cantonese" come before "chinese",
// "portuguese" before "brazilian", "english" before "other".
inline constexpr LanguageWord kLanguageWords[] = {
    {"japanese", 2},     {"english", 4},     {"en-us", 4},       {"en-uk", 4},
    {"german", 5},       {"french", 6},      {"italian", 8},     {"spanish", 9},
    {"russian", 15},     {"korean", 17},     {"polish", 18},     {"swedish", 19},
    {"arabic", 20},      {"portuguese", 21}, {"norwegian", 23},  {"brazilian", 25},
    {"catalan", 26},     {"czech", 27},      {"danish", 28},     {"dutch", 29},
    {"greek", 31},       {"hebrew", 32},     {"hungarian", 33},  {"instrumental", 34},
    {"lithuanian", 35},  {"thai", 37},       {"turkish", 38},    {"mandarin", 41},
    {"cantonese", 42},   {"chinese", 3},     {"taiwanese", 43},  {"other", 58},
    {"romanian", 61},    {"malay", 62},      {"slovak", 63},     {"slovenian", 64},
    {"tatar", 65},       {"latvian", 67},    {"georgian", 68},
};
// Returned by GetLanguageId for a null text or when no word is found; it has no entry in
// kLanguageNames, so LanguageIdName answers kLanguageUnknownName for it.
inline constexpr int kLanguageUnknown = 1;

struct LanguageName {
  int id;
  std::string_view name;
};
// Searched front to back for the first equal id, so the entries need no order.
inline constexpr LanguageName kLanguageNames[] = {
    {2, "Japanese"},   {3, "Chinese (unspecified)"}, {4, "English"},   {5, "German"},
    {6, "French"},     {8, "Italian"},   {9, "Spanish"},    {15, "Russian"},  {17, "Korean"},
    {18, "Polish"},    {19, "Swedish"},  {20, "Arabic"},    {21, "Portuguese"},
    {23, "Norwegian"}, {25, "Brazilian"}, {26, "Catalan"},  {27, "Czech"},    {28, "Danish"},
    {29, "Dutch"},     {30, "Finnish"},  {31, "Greek"},     {32, "Hebrew"},   {33, "Hungarian"},
    {34, "Instrumental"}, {35, "Lithuanian"}, {37, "Thai"}, {38, "Turkish"},
    {41, "Chinese (mandarin)"}, {42, "Chinese (cantonese)"}, {43, "Taiwanese"}, {58, "Other"},
    {61, "Romanian"},  {62, "Malay"},    {63, "Slovak"},    {64, "Slovenian"}, {65, "Tatar"},
    {67, "Latvian"},   {68, "Georgian"},
};
inline constexpr std::string_view kLanguageUnknownName = "Unknown";

}  // namespace language_tables
