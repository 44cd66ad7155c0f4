// The attachments of the header parse: only the size of each file's data is kept.
#include "matroska/MatroskaAttachments.h"

#include <ebml/EbmlStream.h>
#include <matroska/KaxAttached.h>
#include <matroska/KaxAttachments.h>
#include <matroska/KaxSemantic.h>

#include "KestroConfig.h"
#include "matroska/MatroskaElementWalk.h"
#include "matroska/MatroskaErrorBox.h"
#include "matroska/MatroskaInfoParser.h"

using namespace libebml;
using namespace libmatroska;
using matroska_walk::As;
using matroska_walk::Walk;

// Returns the number of AttachedFile children seen, including those whose records are dropped at
// the limit.
int MatroskaInfoParser::Parse_Attachments(Walk& walk, EbmlElement& attachmentsElement,
                                          uint64_t parentEnd) {
  int count = 0;
  try {
    const uint64_t end = matroska_walk::EnterEnd(attachmentsElement, parentEnd);
    matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxAttachments), end, [&](EbmlElement& child) {
      if (!As<KaxAttached>(child)) return true;
      ++count;
      auto record = std::make_unique<MatroskaAttachmentInfo>();
      const uint64_t fileEnd = matroska_walk::EnterEnd(child, end);
      matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxAttached), fileEnd, [&](EbmlElement& field) {
        if (As<KaxFileData>(field)) {
          // Only the size matters; the data itself is never read.
          matroska_walk::CheckInside(walk, field, fileEnd);
          // GetSize is 64-bit; the cast keeps only its low 32 bits.
          record->dataSize = static_cast<uint32_t>(field.GetSize());
        }
        return true;
      });
      // Once the limit is reached, later records are freed but still counted.
      if (attachments.size() < kestro_config::kMatroskaAttachmentLimit) {
        attachments.push_back(std::move(record));
      }
      return true;
    });
    matroska_walk::CheckComplete(walk, attachmentsElement);
  } catch (...) {
    // ReportParseError decides whether to rethrow. If it does not, the attachments read so far are
    // kept and their count is returned.
    if (ReportParseError(kParseAttachments)) throw;
  }
  return count;
}
