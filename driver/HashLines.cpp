/*
 * Builds the hash part of a file's report: the ED2K line, or the ed2k link and the service's file
 * page, then one padded line per other computed hash in kHashLineOrder. The file loop calls
 * WriteHashLines after hashing and reuses Ed2kLink for the export file.
 */
#include "driver/HashLines.h"

#include <cinttypes>
#include <cstring>

#include "KestroConfig.h"
#include "driver/Settings.h"
#include "hash/DigestTable.h"
#include "platform/Files.h"
#include "platform/Process.h"

std::string FilePageAddress(int64_t size, const char* ed2k) {
  char query[128];
  // The size is printed as a signed 64-bit number; the hash text is appended after the query as
  // given.
  std::snprintf(query, sizeof query, "/perl-bin/velcora.pl?show=file&size=%" PRId64 "&hash=", size);
  return std::string(kestro_config::kWebAddress) + query + ed2k;
}

std::string Ed2kLink(const std::string& path, int64_t size, const char* ed2k) {
  return "ed2k://|file|" + std::string(FileNamePart(path)) + "|" + std::to_string(size) + "|" + ed2k + "|/";
}

void WriteHashLines(std::string& report, const HashResults& hashes, int32_t flags, bool print,
                    const std::string& path, int64_t size) {
  const char* indent = (flags & IndentHashLines) != 0 ? "  " : "";
  auto line = [&](const std::string& text) { report += text + "\n"; };

  if ((flags & ED2K) != 0) {
    report += indent;
    const std::string page = FilePageAddress(size, hashes.ed2k);
    // The page is opened when asked, whether or not the lines are printed.
    if ((flags & OpenFilePage) != 0) StartDetached({"xdg-open", page});
    // The plain line appears only when printing with neither link flag set. The links are written
    // even when print is false.
    if (print && (flags & (PrintFilePageLink | PrintEd2kLink)) == 0) {
      std::string text = std::string("ed2k: ") + hashes.ed2k;
      // The alternative hash is shown in parentheses only when it differs.
      if (std::strcmp(hashes.ed2k, hashes.ed2k_alt) != 0) text += std::string(" (") + hashes.ed2k_alt + ")";
      line(text);
    } else {
      if ((flags & PrintEd2kLink) != 0) line(Ed2kLink(path, size, hashes.ed2k));
      if ((flags & PrintFilePageLink) != 0) {
        if ((flags & PrintEd2kLink) != 0) report += indent;
        line(page);
      }
    }
  }
  // Without print, the report gets only the ED2K part.
  if (!print) return;
  for (DigestIndex index : kHashLineOrder) {
    const DigestDescriptor& row = kDigests[index];
    if ((flags & row.type) == 0) continue;
    // The names are padded to four letters: "crc : ", "sha1: ".
    std::string prefix(row.name);
    // resize pads shorter names with spaces and cuts longer ones to four letters.
    prefix.resize(4, ' ');
    line(std::string(indent) + prefix + ": " + DigestText(hashes, row));
  }
}
