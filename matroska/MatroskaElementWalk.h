#pragma once
#include <ebml/EbmlElement.h>
#include <ebml/EbmlStream.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "matroska/MatroskaUilsFileReader.h"

// The element walk shared by the header parser and the block scan: the children of
// a master one by one, every element libebml hands out owned, every read checked
// against the end of its parent and of the file. A master of known size ends at its
// end; one of unknown size ends where libebml reports an element of an enclosing
// level. Such an element is not consumed: the walk moves back to its start, so the
// enclosing walk finds it again as its own child (or ends in turn).

namespace matroska_walk {

using ElementPtr = std::unique_ptr<libebml::EbmlElement>;
inline constexpr uint64_t kUnknownEnd = std::numeric_limits<uint64_t>::max();

// A fault of the file that the library would not report, or would abort on.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Walk {
  libebml::EbmlStream& stream;  // over `reader`
  MatroskaUilsFileReader& reader;
  uint64_t fileSize;
  bool allowDummy = true;
  uint64_t maxDataSize = kUnknownEnd;  // libebml's size limit for the elements it finds

  libebml::IOCallback& io() { return reader; }
  void SeekTo(uint64_t position) { io().setFilePointer(static_cast<int64_t>(position)); }
};

uint64_t DataStart(const libebml::EbmlElement& element);
// Where the element's data ends; kUnknownEnd for an unknown size.
uint64_t EndOf(const libebml::EbmlElement& element);

// The element as its libmatroska class, or null.
template <class T>
T* As(libebml::EbmlElement& element) {
  return element.IsDummy() ? nullptr : dynamic_cast<T*>(&element);
}

// The next child of a master of `context` that ends at `end`, or null at the
// master's end, at the file's end, or at an element of an enclosing level.
ElementPtr FindChild(Walk& walk, const libebml::EbmlSemanticContext& context, uint64_t end);

// Where a child master to be entered ends: its own end, or the parent's for an
// unknown size. Throws FileError when it reaches past the parent.
uint64_t EnterEnd(const libebml::EbmlElement& child, uint64_t parentEnd);
// Throws FileError when a master that was walked reaches past the end of the file.
void CheckComplete(const Walk& walk, const libebml::EbmlElement& master);
// Throws FileError unless the element has a known size that libebml accepts for its
// type and that fits its parent (ending at `parentEnd`) and the file.
void CheckInside(const Walk& walk, const libebml::EbmlElement& element, uint64_t parentEnd);
// CheckInside, then the element's data read whole.
void ReadValue(Walk& walk, libebml::EbmlElement& element, uint64_t parentEnd);
// CheckInside, then the element's bytes as UTF-8 text: cut at the first zero byte,
// invalid bytes replaced.
std::string ReadText(Walk& walk, libebml::EbmlElement& element, uint64_t parentEnd);
// A float element's value in single precision (out-of-range values saturate, NaN is 0).
float NarrowToFloat(double value);

// Walks the children of a master of `context` that ends at `end`. `handle(child)`
// may read or walk the child and returns false to end the walk; a child of known
// size is then left at its end.
template <class Handle>
void WalkChildren(Walk& walk, const libebml::EbmlSemanticContext& context, uint64_t end,
                  Handle&& handle) {
  for (;;) {
    ElementPtr child = FindChild(walk, context, end);
    if (!child) return;
    if (!handle(*child)) return;
    // A child of unknown size that was not entered is read on at this level.
    if (child->IsFiniteSize()) walk.SeekTo(EndOf(*child));
  }
}

}  // namespace matroska_walk
