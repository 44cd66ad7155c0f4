// The chapters of the header parse.
#include <ebml/EbmlStream.h>
#include <matroska/KaxChapters.h>
#include <matroska/KaxSemantic.h>

#include <vector>

#include "KestroConfig.h"
#include "matroska/MatroskaElementWalk.h"
#include "matroska/MatroskaErrorBox.h"
#include "matroska/MatroskaInfoParser.h"

using namespace libebml;
using namespace libmatroska;
using matroska_walk::As;
using matroska_walk::ElementPtr;
using matroska_walk::kUnknownEnd;
using matroska_walk::Walk;

bool MatroskaChapterList::AddUnique(std::unique_ptr<MatroskaChapterEntry> entry) {
  if (!uids_.insert(entry->uid).second) return false;
  entries.push_back(std::move(entry));
  return true;
}

void MatroskaChapterList::Append(std::unique_ptr<MatroskaChapterEntry> entry) {
  uids_.insert(entry->uid);
  entries.push_back(std::move(entry));
}

int MatroskaInfoParser::Parse_Chapters(Walk& walk, EbmlElement& chaptersElement, uint64_t parentEnd) {
  int count = 0;
  try {
    const uint64_t end = matroska_walk::EnterEnd(chaptersElement, parentEnd);
    matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxChapters), end, [&](EbmlElement& edition) {
      if (!As<KaxEditionEntry>(edition)) return true;
      const uint64_t editionEnd = matroska_walk::EnterEnd(edition, end);
      matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxEditionEntry), editionEnd,
                                  [&](EbmlElement& atom) {
        if (!As<KaxChapterAtom>(atom)) return true;
        std::unique_ptr<MatroskaChapterEntry> entry;
        count += Parse_ChapterAtom(walk, atom, editionEnd, entry);
        if (entry) chapters.AddUnique(std::move(entry));
        return true;
      });
      return true;
    });
    matroska_walk::CheckComplete(walk, chaptersElement);
  } catch (...) {
    if (ReportParseError(kParseChapters)) throw;
  }
  return count;
}

namespace {

// One open chapter atom of the walk.
struct AtomFrame {
  uint64_t end;
  std::unique_ptr<MatroskaChapterEntry> entry;
  int count;
};

void ReadChapterTrack(Walk& walk, uint64_t end, MatroskaChapterEntry& entry) {
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxChapterTrack), end, [&](EbmlElement& child) {
    if (auto* number = As<KaxChapterTrackNumber>(child)) {
      matroska_walk::ReadValue(walk, *number, end);
      entry.trackNumbers.push_back(number->GetValue());
    }
    return true;
  });
}

void ReadChapterDisplay(Walk& walk, uint64_t end, MatroskaChapterEntry& entry) {
  MatroskaChapterDisplayInfo display;
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxChapterDisplay), end, [&](EbmlElement& child) {
    if (As<KaxChapterString>(child)) {
      display.string = matroska_walk::ReadText(walk, child, end);
    } else if (As<KaxChapterLanguage>(child)) {
      display.language = matroska_walk::ReadText(walk, child, end);
    } else if (As<KaxChapterCountry>(child)) {
      display.country = matroska_walk::ReadText(walk, child, end);
    }
    return true;
  });
  if (!display.string.empty()) entry.displays.push_back(std::move(display));
}

// Handles the next child of the innermost open atom. False when that atom has ended.
bool StepAtom(Walk& walk, std::vector<AtomFrame>& open, uint64_t timecodeScale) {
  AtomFrame& top = open.back();
  ElementPtr child = matroska_walk::FindChild(walk, EBML_CLASS_CONTEXT(KaxChapterAtom), top.end);
  if (!child) return false;
  MatroskaChapterEntry& entry = *top.entry;
  if (auto* uid = As<KaxChapterUID>(*child)) {
    matroska_walk::ReadValue(walk, *uid, top.end);
    entry.uid = uid->GetValue();
  } else if (auto* start = As<KaxChapterTimeStart>(*child)) {
    matroska_walk::ReadValue(walk, *start, top.end);
    entry.start = start->GetValue() / timecodeScale;
  } else if (auto* finish = As<KaxChapterTimeEnd>(*child)) {
    matroska_walk::ReadValue(walk, *finish, top.end);
    entry.end = finish->GetValue() / timecodeScale;
  } else if (As<KaxChapterTrack>(*child)) {
    ReadChapterTrack(walk, matroska_walk::EnterEnd(*child, top.end), entry);
  } else if (As<KaxChapterDisplay>(*child)) {
    ReadChapterDisplay(walk, matroska_walk::EnterEnd(*child, top.end), entry);
  } else if (As<KaxChapterAtom>(*child)) {
    const uint64_t end = matroska_walk::EnterEnd(*child, top.end);
    // Deeper atoms are passed over: the tree stays small enough to walk and free.
    if (open.size() < static_cast<size_t>(kestro_config::kMatroskaChapterDepthLimit)) {
      open.push_back(AtomFrame{end, std::make_unique<MatroskaChapterEntry>(), 1});
      return true;  // its children come next
    }
  }
  if (child->IsFiniteSize()) walk.SeekTo(matroska_walk::EndOf(*child));
  return true;
}

// Hands the result of an ended or abandoned atom to its parent (or to `result` for
// the outermost one): its count, and its entry when it has one.
void CloseAtom(std::vector<AtomFrame>& open, std::unique_ptr<MatroskaChapterEntry> entry, int count,
               std::unique_ptr<MatroskaChapterEntry>& result, int& resultCount) {
  if (open.empty()) {
    result = std::move(entry);
    resultCount = count;
    return;
  }
  open.back().count += count;
  if (entry) open.back().entry->nested.Append(std::move(entry));
}

}  // namespace

// Walks one atom and its nested atoms with a stack of open atoms instead of
// recursion. An error shows the box of the innermost atom; Yes passes it to the
// enclosing atom's box, and past the outermost one to the caller.
int MatroskaInfoParser::Parse_ChapterAtom(Walk& walk, EbmlElement& atom, uint64_t parentEnd,
                                          std::unique_ptr<MatroskaChapterEntry>& out) {
  std::vector<AtomFrame> open;
  std::unique_ptr<MatroskaChapterEntry> result;
  int resultCount = 0;
  try {
    open.push_back(AtomFrame{matroska_walk::EnterEnd(atom, parentEnd),
                             std::make_unique<MatroskaChapterEntry>(), 1});
  } catch (...) {
    if (ReportParseError(kParseChapterAtom)) throw;
    return 0;
  }
  while (!open.empty()) {
    try {
      if (StepAtom(walk, open, segmentInfo.timecodeScale)) continue;
      AtomFrame done = std::move(open.back());
      open.pop_back();
      if (done.end != kUnknownEnd) walk.SeekTo(done.end);
      // An atom without a UID is dropped with everything nested in it.
      const bool keep = done.entry->uid != 0;
      CloseAtom(open, keep ? std::move(done.entry) : nullptr, keep ? done.count : 0, result,
                resultCount);
    } catch (...) {
      bool passOn = true;
      while (passOn && !open.empty()) {
        passOn = ReportParseError(kParseChapterAtom);
        AtomFrame failed = std::move(open.back());
        open.pop_back();
        if (!passOn) {
          if (failed.end != kUnknownEnd) walk.SeekTo(failed.end);
          CloseAtom(open, nullptr, failed.count, result, resultCount);
        }
      }
      if (passOn) throw;
    }
  }
  out = std::move(result);
  return resultCount;
}
