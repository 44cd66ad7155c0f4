#include "matroska/MatroskaClusterReader.h"

#include <ebml/EbmlHead.h>
#include <matroska/KaxBlock.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "matroska/MatroskaClusterScan.h"
#include "matroska/MatroskaInfoParser.h"
#include "platform/ByteOrder.h"
#include "platform/Console.h"

using namespace libebml;
using namespace libmatroska;
using matroska_walk::As;
using matroska_walk::ElementPtr;
using matroska_walk::kUnknownEnd;

namespace {

// The head of a block: track number (a 1- or 2-byte VINT here; longer ones are
// decoded only to be reported), 16-bit relative timecode, flags.
struct BlockHead {
  uint64_t trackNumber = 0;
  int16_t relativeTimecode = 0;
  uint32_t size = 0;  // 0: not a valid head
};

BlockHead PeekBlockHead(IOCallback& io, uint64_t dataStart, uint64_t dataSize) {
  BlockHead head;
  unsigned char bytes[8 + 2] = {};
  io.setFilePointer(static_cast<int64_t>(dataStart));
  const uint32_t got = io.read(bytes, static_cast<size_t>(std::min<uint64_t>(dataSize, sizeof bytes)));
  if (got == 0 || bytes[0] == 0) return head;
  const int length = __builtin_clz(static_cast<unsigned>(bytes[0])) - 23;  // 1 to 8
  if (got < static_cast<uint32_t>(length + 3)) return head;
  head.trackNumber = bytes[0] & (0xFFu >> length);
  for (int i = 1; i < length; ++i) head.trackNumber = (head.trackNumber << 8) | bytes[i];
  head.relativeTimecode = static_cast<int16_t>(LoadBig16(bytes + length));
  head.size = static_cast<uint32_t>(length + 3);
  return head;
}

// Whether the lacing sizes of a block (flags byte at `flagsAt`) fit inside the block
// ending at `end`. libmatroska gives no frames for bad ones, and leaks on Xiph lacing
// and on EBML sizes that wrap.
bool LacingFits(IOCallback& io, uint64_t flagsAt, uint64_t end) {
  io.setFilePointer(static_cast<int64_t>(flagsAt));
  uint64_t at = flagsAt;
  auto next = [&](unsigned char& byte) { return at < end && io.read(&byte, 1) == 1 && ++at; };
  unsigned char flags = 0;
  unsigned char count = 0;
  if (!next(flags)) return false;
  const int lacing = (flags >> 1) & 3;
  if (lacing == 0) return true;
  if (!next(count)) return false;
  uint64_t laced = 0;  // bytes of all frames but the last
  if (lacing == 2) {   // fixed: equal frames
    return (end - at) % (uint64_t{count} + 1) == 0;
  }
  if (lacing == 1) {   // Xiph: each size a run of 255s and its last byte
    for (int frame = 0; frame < count; ++frame) {
      unsigned char byte = 255;
      while (byte == 255) {
        if (!next(byte)) return false;
        laced += byte;
      }
    }
  } else if (lacing == 3) {  // EBML: a size, then signed differences
    // libmatroska reads the first size even for a lace of one frame, and takes it as
    // that frame's size; a size that its 32-bit sum wraps would leak a frame buffer,
    // and so does one frame whose size leaves bytes after it in the block.
    const int sizes = std::max<int>(count, 1);
    int64_t size = 0;
    for (int frame = 0; frame < sizes; ++frame) {
      unsigned char first = 0;
      if (!next(first) || first == 0) return false;
      const int length = __builtin_clz(static_cast<unsigned>(first)) - 23;
      uint64_t value = first & (0xFFu >> length);
      for (int i = 1; i < length; ++i) {
        unsigned char byte = 0;
        if (!next(byte)) return false;
        value = (value << 8) | byte;
      }
      const int64_t bias = (int64_t{1} << (7 * length - 1)) - 1;
      size = frame == 0 ? static_cast<int64_t>(value) : size + (static_cast<int64_t>(value) - bias);
      if (size < 0 || size > static_cast<int64_t>(end - flagsAt)) return false;
      laced += static_cast<uint64_t>(size);
    }
    if (count == 0) return laced == end - at;
  }
  return laced <= end - at;
}

}  // namespace

MatroskaClusterReader::MatroskaClusterReader(MatroskaClusterScan& scan) : scan_(scan) {}

MatroskaClusterReader::~MatroskaClusterReader() = default;

bool MatroskaClusterReader::Open() {
  fileReader_ = std::make_unique<MatroskaUilsFileReader>(scan_.GetFileName());
  stream_ = std::make_unique<EbmlStream>(*fileReader_);
  walk_ = std::make_unique<matroska_walk::Walk>(matroska_walk::Walk{*stream_, *fileReader_, fileReader_->GetFileSize()});
  if (!fileReader_->IsFileOpen()) return false;
  try {
    ElementPtr head(stream_->FindNextID(EBML_INFO(EbmlHead), kUnknownEnd));
    if (!head || !As<EbmlHead>(*head) || !head->IsFiniteSize()) return false;
    walk_->SeekTo(matroska_walk::EndOf(*head));
    segment_.reset(stream_->FindNextID(EBML_INFO(KaxSegment), kUnknownEnd));
    if (!segment_ || !As<KaxSegment>(*segment_)) {
      segment_.reset();
      return false;
    }
    segmentEnd_ = matroska_walk::EndOf(*segment_);
    level1_ = matroska_walk::FindChild(*walk_, EBML_CLASS_CONTEXT(KaxSegment), segmentEnd_);
  } catch (...) {
    level1_.reset();
    return false;
  }
  return true;
}

bool MatroskaClusterReader::ScanNextElement() {
  if (!level1_) return false;
  try {
    if (As<KaxInfo>(*level1_)) {
      matroska_walk::WalkChildren(*walk_, EBML_CLASS_CONTEXT(KaxInfo), matroska_walk::EndOf(*level1_),
                                  [](EbmlElement&) { return true; });
    } else if (auto* cluster = As<KaxCluster>(*level1_)) {
      ScanCluster(*cluster);
    }
    scan_.SetPosition(fileReader_->getFilePointer());
    if (level1_->IsFiniteSize()) walk_->SeekTo(matroska_walk::EndOf(*level1_));
    level1_ = matroska_walk::FindChild(*walk_, EBML_CLASS_CONTEXT(KaxSegment), segmentEnd_);
  } catch (...) {
    // A truncated or malformed element: what was collected so far stays.
    errorFlag = true;
    level1_.reset();
  }
  return level1_ != nullptr;
}

void MatroskaClusterReader::ScanCluster(KaxCluster& cluster) {
  matroska_walk::Walk& walk = *walk_;
  const uint64_t end = matroska_walk::EndOf(cluster);
  const uint64_t scale = scan_.GetParser()->GetSegmentInfo()->GetTimecodeScale();
  // Blocks before the ClusterTimecode (libmatroska aborts on them) get timestamps
  // without the cluster's part.
  cluster.InitTimecode(0, static_cast<int64_t>(scale));
  walk.allowDummy = kDummyFlag;
  walk.maxDataSize = cluster.IsFiniteSize() ? cluster.HeadSize() + cluster.GetSize() : kUnknownEnd;
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxCluster), end, [&](EbmlElement& child) {
    if (auto* timecode = As<KaxClusterTimecode>(child)) {
      matroska_walk::ReadValue(walk, *timecode, end);
      cluster.InitTimecode(static_cast<uint32_t>(timecode->GetValue()), static_cast<int64_t>(scale));
    } else if (auto* simple = As<KaxSimpleBlock>(child)) {
      simple->SetParent(cluster);
      ProcessBlock(*simple, cluster, end);
    } else if (As<KaxBlockGroup>(child)) {
      const uint64_t groupEnd = matroska_walk::EnterEnd(child, end);
      matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxBlockGroup), groupEnd, [&](EbmlElement& part) {
        if (auto* block = As<KaxBlock>(part)) {
          block->SetParent(cluster);
          ProcessBlock(*block, cluster, groupEnd);
        }
        return true;
      });
    }
    return true;
  });
  walk.allowDummy = true;
  walk.maxDataSize = kUnknownEnd;
  // A cluster cut off by the end of the file.
  matroska_walk::CheckComplete(walk, cluster);
}

void MatroskaClusterReader::ProcessBlock(KaxInternalBlock& block, KaxCluster& cluster, uint64_t parentEnd) {
  matroska_walk::Walk& walk = *walk_;
  matroska_walk::CheckInside(walk, block, parentEnd);
  const uint64_t dataStart = matroska_walk::DataStart(block);
  const uint64_t dataSize = block.GetSize();
  const BlockHead head = PeekBlockHead(walk.io(), dataStart, dataSize);
  if (head.size == 0 || head.size + 1 > dataSize) throw matroska_walk::FileError("Block shorter than its head");
  MatroskaInfoParser& parser = *scan_.GetParser();
  const uint64_t scale = parser.GetSegmentInfo()->GetTimecodeScale();
  uint64_t timestamp = 0;
  MatroskaTrackInfo* track = nullptr;
  if (head.size <= 5) {
    // libmatroska reads 1- and 2-byte track numbers only.
    walk.SeekTo(dataStart);
    block.ReadInternalHead(walk.io());
    timestamp = block.GlobalTimecode();
    if (block.TrackNum() == head.trackNumber) track = parser.FindTrackByNumber(block.TrackNum());
  } else {
    timestamp = cluster.GetBlockGlobalTimecode(head.relativeTimecode);
  }
  if (!track) {
    if (!errorFlag) ConsoleWrite("\n");
    ConsolePrintf("WARNING: Invalid track number: %d @ %.2f ms.\n", static_cast<int>(head.trackNumber),
                  static_cast<double>(timestamp) / static_cast<double>(scale));
    errorFlag = true;
    return;
  }
  track->blockTimecodes.push_back(static_cast<int64_t>(timestamp));
  if (track->capture.size() >= MatroskaTrackInfo::kCaptureSize) {
    // Capture full: the head is all this block costs.
    track->byteTotal += dataSize - head.size;
    return;
  }
  if (!LacingFits(walk.io(), dataStart + head.size - 1, dataStart + dataSize)) {
    throw matroska_walk::FileError("Lacing sizes extend past the block");
  }
  walk.SeekTo(dataStart);
  block.ReadData(walk.io(), SCOPE_ALL_DATA);
  // libmatroska reports bad lacing only by giving no frames.
  if (block.NumberFrames() == 0) throw matroska_walk::FileError("Block frames cannot be read");
  uint64_t frameBytes = 0;
  for (unsigned int i = 0; i < block.NumberFrames(); ++i) frameBytes += block.GetBuffer(i).Size();
  if (frameBytes > dataSize - head.size) throw matroska_walk::FileError("Block frames exceed the block");
  for (unsigned int i = 0; i < block.NumberFrames(); ++i) {
    DataBuffer& frame = block.GetBuffer(i);
    track->byteTotal += frame.Size();
    const size_t room = MatroskaTrackInfo::kCaptureSize - track->capture.size();
    const size_t take = std::min<size_t>(frame.Size(), room);
    if (take > 0) track->capture.insert(track->capture.end(), frame.Buffer(), frame.Buffer() + take);
  }
}

bool MatroskaClusterReader::Close() {
  level1_.reset();
  segment_.reset();
  walk_.reset();
  stream_.reset();
  fileReader_.reset();
  scan_.SetPosition(scan_.GetFileSize());
  return true;
}
