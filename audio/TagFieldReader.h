#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileHandle.h"

// One named field of a tag. The value is followed by two zero bytes, so a text value
// can always be read up to its end; every field the reader makes holds UTF-8.
class CTagField {
 public:
  CTagField(std::string key, const uint8_t* value, int32_t length, int32_t flags);

  const std::string& GetKey() const { return key_; }
  const uint8_t* GetValue() const { return value_.data(); }
  int32_t GetValueLength() const { return length_; }
  int32_t GetFlags() const { return flags_; }
  bool IsReadOnly() const { return (flags_ & 1) != 0; }

 private:
  std::string key_;
  std::vector<uint8_t> value_;
  int32_t flags_;
  int32_t length_;
};

// The tag at the very end of an audio file as named text fields: an ID3v1 tag when
// the last 128 bytes start with "TAG", else an APE tag whose footer ends the file.
// The file is opened read-only and never changed; nothing is reported, a bad or
// missing tag only leaves fewer fields.
class CTagFieldReader {
 public:
  static constexpr int kMaxFields = 256;

  explicit CTagFieldReader(const std::string& fileName, bool readNow = true);

  int ReadTag();
  // Null outside 0 .. FieldCount() - 1.
  const CTagField* GetField(int index);
  // The index of the first field with this key, case ignored; -1 when there is none.
  int FindField(std::string_view key);

  // The field store the tag readers fill: 0, or -1 when the store is full or the
  // field is read-only. An empty value removes the field.
  int SetField(std::string_view key, const uint8_t* value, int64_t length, int32_t flags);
  int SetTextField(std::string_view key, std::string_view text, bool isUtf8);
  // A fixed-width text: cut at its first zero byte, trailing blanks removed.
  int SetFixedText(std::string_view key, const uint8_t* bytes, int width);
  int RemoveField(int index);
  void ClearFields();

  // One APE item at `item` with `remaining` bytes of the item block left: 0 and the
  // item's length in `used`, or -1 for an item that does not fit or has a bad key.
  int ParseField(const uint8_t* item, int64_t remaining, int64_t& used);

  bool HasAPE() const { return hasAPE_; }
  int32_t APEVersion() const { return apeVersion_; }
  bool HasID3v1() const { return hasID3v1_; }
  int32_t TagBytes() const { return tagBytes_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }

 private:
  void ReadID3v1Fields(const uint8_t* tag);
  void ReadAPEFields(int64_t fileSize, const uint8_t* footer);
  void EnsureRead();

  FileHandle file_;
  bool read_ = false;
  int32_t tagBytes_ = 0;
  std::vector<std::unique_ptr<CTagField>> fields_;
  bool hasAPE_ = false;
  int32_t apeVersion_ = -1;
  bool hasID3v1_ = false;
  bool ignoreReadOnly_ = false;
};
