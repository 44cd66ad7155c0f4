#include "media/MKV.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "matroska/MatroskaClusterScan.h"
#include "matroska/MatroskaInfoParser.h"
#include "media/MkvFill.h"
#include "platform/Message.h"

namespace {

// The attachment sizes as the record's int holds them: a sum past its range saturates.
int SumAttachmentSizes(const MatroskaInfoParser& parser) {
  int64_t sum = 0;
  for (const auto& attachment : parser.attachments) sum += attachment->GetDataSize();
  return static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max()));
}

}  // namespace

MKV::MKV(const std::string& path) : parser(std::make_unique<MatroskaInfoParser>(path)) {
  // Large SeekHeads are passed over unread; attachments are read wherever they are.
  parser->readLargeSeekHead = false;
  parser->readAttachments = true;
  if (!parser->isMatroska || parser->ParseFile() != 0) {
    parser.reset();
    ShowMessage("Not Matroska", path);
    return;
  }
  scan = std::make_unique<MatroskaClusterScan>();
  scan->Setup(parser.get());  // a file without tracks has no scan reader: nothing to step
  ok = true;
  attachmentBytes = 0;
}

MKV::~MKV() = default;

int MKV::GetReturnCode() { return scan && scan->HasError() ? -1 : 0; }

void MKV::Release() {
  // The scan reads the parser's records, so it goes first.
  scan.reset();
  parser.reset();
}

float MKV::ParseStep() {
  if (!scan || scanOver || scan->HasError()) return -1;
  if (scan->ScanNextElement()) return scan->GetProgress();
  FinishScan();
  return -1;
}

void MKV::FinishScan() {
  scanOver = true;
  if (attachmentBytes == 0) attachmentBytes = SumAttachmentSizes(*parser);
  for (const auto& track : parser->tracks) std::sort(track->blockTimecodes.begin(), track->blockTimecodes.end());
}

int MKV::Fill(pelm::FileInfo& info) {
  if (parser) FillFromMatroska(*parser, attachmentBytes, info);
  return 0;
}
