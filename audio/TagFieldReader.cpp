/*
 * Reads the tag at the end of an audio file into a list of key and value fields. An ID3v1 block in
 * the last 128 bytes wins; otherwise an APEv2 footer in the last 32 bytes leads to its items.
 * Reading is lazy: the accessors call EnsureRead, which reads once. SetField both stores parsed
 * items and serves the callers' edits. Keys match ASCII case-insensitively, and each field holds
 * its value as raw bytes.
 */
#include "audio/TagFieldReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "audio/ID3v1Genres.h"
#include "platform/ByteOrder.h"
#include "platform/Text.h"

namespace {

constexpr int64_t kID3v1Size = 128;
constexpr int64_t kAPEFooterSize = 32;
constexpr int64_t kAPEItemHead = 8;  // value length and flags
constexpr uint32_t kAPEMaxVersion = 2000;
constexpr uint32_t kAPEMaxItems = 65536;
// This is the largest accepted footer size: 16 MiB of items plus the 32-byte footer.
constexpr uint32_t kAPEMaxSize = 16777216 + 32;
constexpr uint32_t kAPEHasHeader = 1u << 31;
// This flag is set in an APE header, which has the footer's layout; such a block is refused as a
// footer.
constexpr uint32_t kAPEIsHeader = 1u << 29;

struct APEFooter {
  uint32_t version, size, items, flags;
};

APEFooter DecodeFooter(const uint8_t* bytes) {
  // After the 8-byte "APETAGEX" id come the version, size, item count and flags, each
  // little-endian.
  return {LoadLittle32(bytes + 8), LoadLittle32(bytes + 12), LoadLittle32(bytes + 16),
          LoadLittle32(bytes + 20)};
}

bool IsAPEFooter(const uint8_t* bytes, const APEFooter& footer) {
  return std::memcmp(bytes, "APETAGEX", 8) == 0 && footer.version <= kAPEMaxVersion &&
         footer.items <= kAPEMaxItems && footer.size >= kAPEFooterSize && footer.size <= kAPEMaxSize &&
         (footer.flags & kAPEIsHeader) == 0;
}

// Reads exactly `count` bytes at `offset`; false for anything less.
bool ReadExactly(const FileHandle& file, int64_t offset, void* buffer, size_t count) {
  return offset >= 0 && file.ReadAt(offset, buffer, count) == static_cast<int64_t>(count);
}

bool IsKeyCharacter(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

CTagField::CTagField(std::string key, const uint8_t* value, int32_t length, int32_t flags)
    : key_(std::move(key)), value_(static_cast<size_t>(std::max(length, 0)) + 2, 0), flags_(flags),
      length_(std::max(length, 0)) {
  if (value != nullptr && length_ > 0) std::memcpy(value_.data(), value, static_cast<size_t>(length_));
}

CTagFieldReader::CTagFieldReader(const std::string& fileName, bool readNow) {
  // A file that cannot be opened has no tag: every read below fails.
  file_.OpenForReading(fileName);
  if (readNow) ReadTag();
}

void CTagFieldReader::EnsureRead() {
  if (!read_) ReadTag();
}

int CTagFieldReader::ReadTag() {
  ClearFields();
  // read_ is set before any field is stored, because SetField calls EnsureRead, which would
  // otherwise start ReadTag again.
  read_ = true;
  tagBytes_ = 0;
  hasID3v1_ = hasAPE_ = false;
  apeVersion_ = -1;
  const int64_t size = file_.Size();
  if (size < 0) return 0;

  uint8_t id3[kID3v1Size];
  // A file shorter than 128 bytes gives a negative offset, which ReadExactly refuses. An ID3v1 tag
  // ends the search, so an APE tag before it is not read.
  if (ReadExactly(file_, size - kID3v1Size, id3, sizeof id3) && std::memcmp(id3, "TAG", 3) == 0) {
    hasID3v1_ = true;
    tagBytes_ += kID3v1Size;
    ReadID3v1Fields(id3);
    return 0;
  }
  uint8_t footer[kAPEFooterSize];
  if (ReadExactly(file_, size - kAPEFooterSize, footer, sizeof footer)) ReadAPEFields(size, footer);
  return 0;
}

void CTagFieldReader::ReadID3v1Fields(const uint8_t* tag) {
  SetFixedText("Artist", tag + 33, 30);
  SetFixedText("Album", tag + 63, 30);
  SetFixedText("Title", tag + 3, 30);
  SetFixedText("Comment", tag + 97, 28);
  SetFixedText("Year", tag + 93, 4);
  // The track byte is always stored, as "0" when it is zero.
  SetTextField("Track", std::to_string(tag[126]), false);
  const uint8_t genre = tag[127];
  // Genre codes past the end of the name table read as "Undefined".
  SetTextField("Genre", genre < std::size(kID3v1GenreNames) ? kID3v1GenreNames[genre] : "Undefined", true);
}

void CTagFieldReader::ReadAPEFields(int64_t fileSize, const uint8_t* bytes) {
  const APEFooter footer = DecodeFooter(bytes);
  if (!IsAPEFooter(bytes, footer)) return;
  apeVersion_ = static_cast<int32_t>(footer.version);
  hasAPE_ = true;
  tagBytes_ += static_cast<int32_t>(footer.size) + ((footer.flags & kAPEHasHeader) != 0 ? 32 : 0);

  // The footer's size counts the items and the footer, not the header.
  std::vector<uint8_t> block(footer.size - kAPEFooterSize);
  // Example: a size of 132 reads the 100 item bytes that start 132 bytes before the end. A size
  // that reaches past the start of the file gives a negative offset and no fields.
  if (!ReadExactly(file_, fileSize - int64_t{footer.size}, block.data(), block.size())) return;
  int64_t at = 0;
  for (uint32_t item = 0; item < footer.items && FieldCount() < kMaxFields; ++item) {
    int64_t used = 0;
    // Parsing stops at the first item that is malformed or that SetField refuses, and keeps the
    // fields before it.
    if (ParseField(block.data() + at, static_cast<int64_t>(block.size()) - at, used) != 0) break;
    at += used;
  }
}

int CTagFieldReader::ParseField(const uint8_t* item, int64_t remaining, int64_t& used) {
  // The head and at least the key's terminating zero must be in the block.
  if (item == nullptr || remaining < kAPEItemHead + 1) return -1;
  const int64_t valueLength = LoadLittle32(item);
  const auto flags = static_cast<int32_t>(LoadLittle32(item + 4));
  // Example: 30 bytes remaining with a 10-byte value leave 12 bytes, room for a key of up to 11
  // characters.
  const int64_t keyRoom = remaining - kAPEItemHead - valueLength;  // key and its zero byte
  if (valueLength > INT32_MAX || keyRoom < 1) return -1;
  const uint8_t* key = item + kAPEItemHead;
  const auto* keyEnd = static_cast<const uint8_t*>(std::memchr(key, 0, static_cast<size_t>(keyRoom)));
  if (keyEnd == nullptr || !std::all_of(key, keyEnd, IsKeyCharacter)) return -1;
  const int64_t keyLength = keyEnd - key;
  // The item layout is a 4-byte value length, 4-byte flags, the key, a zero byte, then the value.
  used = keyLength + valueLength + kAPEItemHead + 1;
  return SetField(std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(keyLength)), keyEnd + 1,
                  valueLength, flags);
}

const CTagField* CTagFieldReader::GetField(int index) {
  EnsureRead();
  if (index < 0 || index >= FieldCount()) return nullptr;
  return fields_[static_cast<size_t>(index)].get();
}

int CTagFieldReader::FindField(std::string_view key) {
  EnsureRead();
  const std::string wanted = AsciiLower(key);
  for (int i = 0; i < FieldCount(); ++i)
    if (AsciiLower(fields_[static_cast<size_t>(i)]->GetKey()) == wanted) return i;
  return -1;
}

int CTagFieldReader::SetField(std::string_view key, const uint8_t* value, int64_t length, int32_t flags) {
  EnsureRead();
  const bool empty = value == nullptr || length <= 0;
  if (length > INT32_MAX) return -1;
  const int found = FindField(key);
  if (found < 0) {
    // An empty value for an absent key does nothing and still succeeds.
    if (empty) return 0;
    if (FieldCount() >= kMaxFields) return -1;
    fields_.push_back(std::make_unique<CTagField>(std::string(key), value, static_cast<int32_t>(length), flags));
    return 0;
  }
  auto& slot = fields_[static_cast<size_t>(found)];
  // A read-only field can be neither replaced nor removed unless ignoreReadOnly_ is set.
  if (slot->IsReadOnly() && !ignoreReadOnly_) return -1;
  if (empty) return RemoveField(found);
  // A replacement keeps the field's index and takes the new key's spelling.
  slot = std::make_unique<CTagField>(std::string(key), value, static_cast<int32_t>(length), flags);
  return 0;
}

int CTagFieldReader::SetTextField(std::string_view key, std::string_view text, bool isUtf8) {
  std::string utf8;
  if (isUtf8)
    utf8 = text;
  else
    AppendCp1252AsUtf8(text, utf8);
  return SetField(key, reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int64_t>(utf8.size()), 0);
}

int CTagFieldReader::SetFixedText(std::string_view key, const uint8_t* bytes, int width) {
  std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(width, 0)));
  // Example: "Abc  " followed by zeros becomes "Abc"; an all-space field becomes empty and adds no
  // field.
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return SetTextField(key, text, false);
}

int CTagFieldReader::RemoveField(int index) {
  if (index < 0 || index >= FieldCount()) return -1;
  // Fields after `index` move down by one.
  fields_.erase(fields_.begin() + index);
  return 0;
}

void CTagFieldReader::ClearFields() { fields_.clear(); }
