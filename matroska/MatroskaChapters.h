#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The chapter tree of the header parse.

struct MatroskaChapterDisplayInfo {
  std::string string = " ";
  std::string language = "eng";
  std::string country;
};

class MatroskaChapterEntry;

// An owning list of chapter entries, in the order they were added.
class MatroskaChapterList {
 public:
  // Appends unless an entry with the same UID is already in the list (then the new
  // entry is dropped). True when it was added.
  bool AddUnique(std::unique_ptr<MatroskaChapterEntry> entry);
  void Append(std::unique_ptr<MatroskaChapterEntry> entry);
  size_t size() const { return entries.size(); }

  std::vector<std::unique_ptr<MatroskaChapterEntry>> entries;

 private:
  // The UIDs of the entries, so that adding one does not compare it with each.
  std::unordered_set<uint64_t> uids_;
};

class MatroskaChapterEntry {
 public:
  uint64_t uid = 0;
  uint64_t start = 0;  // segment timecode units
  uint64_t end = 0;
  std::vector<uint64_t> trackNumbers;
  std::vector<MatroskaChapterDisplayInfo> displays;
  MatroskaChapterList nested;
};
