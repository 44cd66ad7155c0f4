/*
 * Runs the Matroska header parse and the block scan on one file with standard output captured,
 * wraps a body in an EBML header and Segment, and lets a pseudo-terminal stand in for standard
 * input. ParseAndScanBytes writes the bytes to a file and hands it to ParseAndScan.
 * TerminalAnswers swaps stdin in its constructor and restores it in its destructor.
 */
#include "TestSupport.h"
#include "MatroskaTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "EbmlWriter.h"

namespace matroska_test {

Result ParseAndScan(const std::string& path, bool readLargeSeekHead) {
  Result result;
  testing::internal::CaptureStdout();
  result.parser = std::make_unique<MatroskaInfoParser>(path);
  result.parser->readLargeSeekHead = readLargeSeekHead;
  result.parser->readAttachments = true;
  // A file that is not Matroska gets result 1 and is never parsed or scanned.
  result.parseResult = result.parser->isMatroska ? result.parser->ParseFile() : 1;
  if (result.parseResult == 0) {
    MatroskaClusterScan scan;
    scan.Setup(result.parser.get());
    while (!scan.HasError() && scan.ScanNextElement()) ++result.steps;
    result.scanError = scan.HasError();
  }
  // Flushing first puts output still buffered in stdout into the capture.
  std::fflush(stdout);
  result.output = testing::internal::GetCapturedStdout();
  return result;
}

Result ParseAndScanBytes(const testsupport::TempDir& dir, const std::string& bytes, bool readLargeSeekHead) {
  return ParseAndScan(dir.Write("case.mkv", bytes), readLargeSeekHead);
}

std::string File(const std::string& body) {
  return ebml_writer::Head() + ebml_writer::Element(ebml_writer::kSegment, body);
}

TerminalAnswers::TerminalAnswers(const std::string& answers) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
  if (slave < 0) return;
  std::fflush(stdin);
  savedStdin_ = dup(STDIN_FILENO);
  dup2(slave, STDIN_FILENO);
  close(slave);
  // Clears any end-of-file or error state left from the old stdin, so reads from the terminal are
  // not refused.
  std::clearerr(stdin);
  for (const char answer : answers) {
    const char line[2] = {answer, '\n'};
    // Each answer goes out as its character and a newline, one line per box; a short write ends
    // the loop.
    if (write(master_, line, sizeof line) != 2) break;
  }
}

TerminalAnswers::~TerminalAnswers() {
  // A negative value means the swap never happened, so there is nothing to restore.
  if (savedStdin_ >= 0) {
    dup2(savedStdin_, STDIN_FILENO);
    close(savedStdin_);
    std::clearerr(stdin);
  }
  if (master_ >= 0) close(master_);
}

}  // namespace matroska_test
