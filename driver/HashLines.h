#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "hash/FileHash.h"

// The service's page for a file of this size and ED2K hash.
std::string FilePageAddress(int64_t size, const char* ed2k);
// A file name as the link carries it: '|', control characters and bytes that are
// not UTF-8 become "%xx" (two lower-case hex digits per byte); every other character
// stays as it is.
std::string Ed2kLinkName(std::string_view name);
// "ed2k://|file|NAME|SIZE|HASH|/" with the name after the path's last '/'.
std::string Ed2kLink(const std::string& path, int64_t size, const char* ed2k);

// Writes the ED2K line or the links, then one line per other computed hash, into
// the file's report; opens the file page when asked.
void WriteHashLines(std::string& report, const HashResults& hashes, int32_t fileFlags, bool print,
                    const std::string& path, int64_t size);
