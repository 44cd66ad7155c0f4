#pragma once

// The service's language numbers: 1 for a language nothing recognises.

// The English name of a language code (compared case-insensitively as a whole
// text), or `text` itself when it is no known code.
const char* LanguageNameFromCode(const char* text);
int GetLanguageId(const char* text);
const char* LanguageIdName(int id);
