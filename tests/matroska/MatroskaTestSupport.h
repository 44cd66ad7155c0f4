#pragma once
#include <memory>
#include <string>

#include "TestSupport.h"
#include "matroska/MatroskaClusterScan.h"
#include "matroska/MatroskaInfoParser.h"

namespace matroska_test {

// What the header parse and a full block scan of one file gave.
struct Result {
  std::unique_ptr<MatroskaInfoParser> parser;
  int parseResult = -1;
  int steps = 0;          // steps that reported a further element
  bool scanError = false;
  std::string output;     // what both printed (boxes, warnings)
};

// Parses with the options the MKV container uses (readLargeSeekHead off) unless
// told otherwise, then steps the scan the way the container does.
Result ParseAndScan(const std::string& path, bool readLargeSeekHead = false);
// The same for bytes written to a file in `dir`.
Result ParseAndScanBytes(const testsupport::TempDir& dir, const std::string& bytes,
                         bool readLargeSeekHead = false);

// A file with the EBML header, then a Segment of known size holding `body`.
std::string File(const std::string& body);

// Makes standard input a terminal that answers the Yes/No boxes with `answers`
// (one character per box), for as long as the object lives.
class TerminalAnswers {
 public:
  explicit TerminalAnswers(const std::string& answers);
  ~TerminalAnswers();
  TerminalAnswers(const TerminalAnswers&) = delete;
  TerminalAnswers& operator=(const TerminalAnswers&) = delete;

 private:
  int master_ = -1;
  int savedStdin_ = -1;
};

using testsupport::FixturePath;

}  // namespace matroska_test
