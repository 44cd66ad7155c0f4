/*
 * Guesses a container type from a file's first 16 bytes by testing fixed texts and byte patterns
 * at fixed offsets in a set order, the first match winning. Both entry points read the head the
 * same way. They differ only in whether a short file is reported on the console and whether its
 * size is still stored.
 */
#include <cstdio>
#include <cstring>

#include "media/MediaContainer.h"
#include "platform/Console.h"
#include "platform/Files.h"

const char* const kTypeAvi = "avi";
const char* const kTypeMkv = "mkv";
const char* const kTypeOgm = "ogm";
const char* const kTypeMov = "mov";
const char* const kTypeMp4 = "mp4";
const char* const kTypeMpg = "mpg";
const char* const kTypeRm = "rm";
const char* const kTypeWmv = "wmv";
// Returned when no test matches; CreateContainer compares types by address, so a type must always
// be handed out as one of these pointers.
const char* const kTypeUnknown = "...";

namespace {

constexpr size_t kHeadSize = 16;

// Compares strlen(text) bytes with no bound of its own; every call here ends at or before byte 16,
// e.g. "matroska" at 8 covers bytes 8 to 15.
bool Has(const unsigned char* head, size_t offset, const char* text) {
  return std::memcmp(head + offset, text, std::strlen(text)) == 0;
}

bool HasBytes(const unsigned char* head, const unsigned char* bytes, size_t count) {
  return std::memcmp(head, bytes, count) == 0;
}

// The order of the tests matters: "matroska" as DocType before the bare EBML ID,
// RIFF "AVI " before RIFF "CDXA".
const char* TypeOfHead(const unsigned char* head) {
  static constexpr unsigned char kMpeg1Pack[] = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00};
  static constexpr unsigned char kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
  static constexpr unsigned char kAsfHeader[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  // Only three bytes "AVI" are tested at offset 8, so byte 11 may be anything; a RIFF head that
  // matches here never reaches the "CDX" test.
  if (Has(head, 0, "RIFF") && Has(head, 8, "AVI")) return kTypeAvi;
  if (Has(head, 8, "matroska")) return kTypeMkv;
  if (Has(head, 0, "OggS")) return kTypeOgm;
  if (Has(head, 4, "moov")) return kTypeMov;
  if (Has(head, 4, "mdat")) return kTypeMov;
  if (Has(head, 4, "free")) return kTypeMov;
  if (Has(head, 4, "wide") && Has(head, 12, "mdat")) return kTypeMov;
  if (Has(head, 4, "ftyp")) return kTypeMp4;
  if (HasBytes(head, kMpeg1Pack, sizeof kMpeg1Pack)) return kTypeMpg;
  if (Has(head, 0, "RIFF") && Has(head, 8, "CDX")) return kTypeMpg;
  if (Has(head, 0, ".RMF")) return kTypeRm;
  if (HasBytes(head, kEbml, sizeof kEbml)) return kTypeMkv;
  if (HasBytes(head, kAsfHeader, sizeof kAsfHeader)) return kTypeWmv;
  return kTypeUnknown;
}

// The first bytes of the file: false when it cannot be opened; `got` says how many.
bool ReadHead(const std::string& path, unsigned char (&head)[kHeadSize], size_t& got, int64_t& size) {
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) return false;
  size = OpenFileSize(file);
  // Fewer than 16 bytes is not a failure here; each caller decides what a short head means.
  got = std::fread(head, 1, kHeadSize, file);
  std::fclose(file);
  return true;
}

}  // namespace

const char* DetectContainerType(const std::string& path, int64_t* size) {
  unsigned char head[kHeadSize];
  size_t got = 0;
  int64_t length = 0;
  if (!ReadHead(path, head, got, length)) return nullptr;
  if (size != nullptr) *size = length;
  if (got < kHeadSize) {
    ConsoleWrite("failed to read\n");
    return nullptr;
  }
  return TypeOfHead(head);
}

const char* SniffContainerType(const std::string& path, int64_t* size) {
  unsigned char head[kHeadSize];
  size_t got = 0;
  int64_t length = 0;
  // Unlike DetectContainerType, a file that opens but is short leaves *size untouched and prints
  // nothing.
  if (!ReadHead(path, head, got, length) || got < kHeadSize) return nullptr;
  if (size != nullptr) *size = length;
  return TypeOfHead(head);
}
