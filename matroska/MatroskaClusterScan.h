#pragma once
#include <cstdint>
#include <memory>
#include <string>

class MatroskaInfoParser;
class MatroskaClusterReader;

// The walk over the Segment after the header parse, one level-1 element per step:
// inside each Cluster it records every block's timestamp for its track, counts the
// track's payload bytes and captures the first 256 KiB of each track's frame data
// into the parser's track records. It opens the file on its own; the parser must
// outlive the scan.
class MatroskaClusterScan {
 public:
  MatroskaClusterScan();
  ~MatroskaClusterScan();
  MatroskaClusterScan(const MatroskaClusterScan&) = delete;
  MatroskaClusterScan& operator=(const MatroskaClusterScan&) = delete;

  // -1 (and no reader) when the parser has no track; else opens the file and
  // returns 0 whether that worked or not (a failed open ends the scan at its first step).
  int Setup(MatroskaInfoParser* parser);
  // A block of an unknown track number or a failed step; the scan stops then.
  bool HasError() const;
  // One level-1 element; true while another one follows.
  bool ScanNextElement();
  // Position x 100 / file size; 100 for an empty file and after the end.
  float GetProgress() const;

  // Used by the reader.
  MatroskaInfoParser* GetParser() const { return parser; }
  const std::string& GetFileName() const { return fileName; }
  void SetPosition(uint64_t value) { position = value; }
  uint64_t GetFileSize() const { return fileSize; }

 private:
  std::unique_ptr<MatroskaClusterReader> reader;
  MatroskaInfoParser* parser = nullptr;
  std::string fileName;
  uint64_t position = 0;
  uint64_t fileSize = 0;
};
