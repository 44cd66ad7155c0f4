#include "matroska/MatroskaElementWalk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Text.h"

namespace matroska_walk {

uint64_t DataStart(const libebml::EbmlElement& element) {
  return element.GetElementPosition() + element.HeadSize();
}

uint64_t EndOf(const libebml::EbmlElement& element) {
  if (!element.IsFiniteSize()) return kUnknownEnd;
  const uint64_t start = DataStart(element);
  const uint64_t size = element.GetSize();
  return size >= kUnknownEnd - start ? kUnknownEnd - 1 : start + size;
}

ElementPtr FindChild(Walk& walk, const libebml::EbmlSemanticContext& context, uint64_t end) {
  const uint64_t limit = std::min(end, walk.fileSize);
  uint64_t position = walk.io().getFilePointer();
  if (position >= limit) return nullptr;
  // No element ID starts with a zero byte, and libebml steps over such bytes one at a
  // time while it looks for the next element: a run of zeros (padding, or a sparse or
  // preallocated file) is passed by the reader instead.
  position = walk.reader.SkipZeros(position, limit);
  int upper = 0;
  ElementPtr element;
  for (;;) {
    walk.reader.SetSearching(true);
    element.reset(walk.stream.FindNextElement(context, upper, walk.maxDataSize, walk.allowDummy, 1));
    const bool cut = walk.reader.SearchCut();
    walk.reader.SetSearching(false);
    if (element || !cut) break;
    // The search met a long run of zeros (after a stray byte): passed at memory speed,
    // and over holes without reading them.
    position = walk.reader.SkipZeros(walk.io().getFilePointer(), limit, MatroskaUilsFileReader::ZeroPass::AfterStray);
    if (position >= limit) return nullptr;
    upper = 0;
  }
  if (!element) return nullptr;
  // Void and CRC-32 come back with a negative level: children like any other.
  const bool enclosing = upper > 0;
  const bool pastEnd = end != kUnknownEnd && element->GetElementPosition() >= end;
  if (enclosing || pastEnd) {
    walk.SeekTo(element->GetElementPosition());
    return nullptr;
  }
  return element;
}

uint64_t EnterEnd(const libebml::EbmlElement& child, uint64_t parentEnd) {
  if (!child.IsFiniteSize()) return parentEnd;
  const uint64_t end = EndOf(child);
  if (end > parentEnd) throw FileError("Element extends past the end of its parent");
  return end;
}

void CheckComplete(const Walk& walk, const libebml::EbmlElement& master) {
  if (master.IsFiniteSize() && EndOf(master) > walk.fileSize) {
    throw FileError("Element extends past the end of the file");
  }
}

void CheckInside(const Walk& walk, const libebml::EbmlElement& element, uint64_t parentEnd) {
  if (!element.IsFiniteSize() || !element.ValidateSize()) throw FileError("Invalid element size");
  const uint64_t end = EndOf(element);
  if (end > parentEnd) throw FileError("Element extends past the end of its parent");
  if (end > walk.fileSize) throw FileError("Element extends past the end of the file");
}

void ReadValue(Walk& walk, libebml::EbmlElement& element, uint64_t parentEnd) {
  CheckInside(walk, element, parentEnd);
  walk.SeekTo(DataStart(element));
  element.ReadData(walk.io(), libebml::SCOPE_ALL_DATA);
}

std::string ReadText(Walk& walk, libebml::EbmlElement& element, uint64_t parentEnd) {
  CheckInside(walk, element, parentEnd);
  walk.SeekTo(DataStart(element));
  std::string bytes(static_cast<size_t>(element.GetSize()), '\0');
  if (!bytes.empty()) walk.io().readFully(bytes.data(), bytes.size());
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  return ReplaceInvalidUtf8(bytes);
}

float NarrowToFloat(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

}  // namespace matroska_walk
