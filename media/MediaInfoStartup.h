#pragma once
#include <string>

// Sets the analysis library's process-wide options (once, before any file is
// opened) and returns its version text, e.g. "MediaInfoLib - v23.04", as UTF-8.
std::string MediaInfoStartup();
