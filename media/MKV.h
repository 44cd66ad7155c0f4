#pragma once
#include <memory>
#include <string>

#include "media/MediaContainer.h"

class MatroskaInfoParser;
class MatroskaClusterScan;

// The container of Matroska files (.mkv, .mka, .mks, WebM): our own header parser reads
// everything before the first Cluster while the container is built, the block scan
// walks one level-1 element per step, and the fill runs the stream checks on what the
// scan collected.
class MKV final : public MediaContainer {
 public:
  explicit MKV(const std::string& path);
  ~MKV() override;

  int GetReturnCode() override;
  void Release() override;
  float ParseStep() override;
  int Fill(pelm::FileInfo& info) override;

 private:
  void FinishScan();

  std::unique_ptr<MatroskaInfoParser> parser;
  std::unique_ptr<MatroskaClusterScan> scan;
  int attachmentBytes = 0;  // summed when the scan reaches the end; 0 before
  bool scanOver = false;    // a step has returned -1: the scan is not touched again
};
