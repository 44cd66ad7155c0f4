#pragma once
#include <cstdint>
#include <memory>

#include "matroska/MatroskaElementWalk.h"
#include "matroska/MatroskaUilsFileReader.h"

namespace libmatroska {
class KaxCluster;
class KaxInternalBlock;
}  // namespace libmatroska

class MatroskaClusterScan;

// The file side of the block scan: its own reader and EBML stream on the file, the
// Segment and the current level-1 element. Every fault of the file ends the step and
// sets errorFlag; nothing of libebml or libmatroska escapes a call.
class MatroskaClusterReader {
 public:
  explicit MatroskaClusterReader(MatroskaClusterScan& scan);
  ~MatroskaClusterReader();

  // Finds the EBML header, the Segment and the Segment's first element.
  bool Open();
  // One level-1 element; true while another one follows.
  bool ScanNextElement();
  bool Close();

  // An invalid track number or a failed step.
  bool errorFlag = false;

 private:
  void ScanCluster(libmatroska::KaxCluster& cluster);
  void ProcessBlock(libmatroska::KaxInternalBlock& block, libmatroska::KaxCluster& cluster,
                    uint64_t parentEnd);

  MatroskaClusterScan& scan_;
  // Unknown elements inside clusters are not accepted as placeholders.
  static constexpr bool kDummyFlag = false;
  std::unique_ptr<MatroskaUilsFileReader> fileReader_;
  std::unique_ptr<libebml::EbmlStream> stream_;
  std::unique_ptr<matroska_walk::Walk> walk_;
  matroska_walk::ElementPtr segment_;
  matroska_walk::ElementPtr level1_;
  uint64_t segmentEnd_ = 0;
};
