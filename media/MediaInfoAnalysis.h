#pragma once
#include <string>

#include "media/MediaInfoSnapshot.h"
#include "platform/BoundedChild.h"

// The media library's analysis of one file, as a snapshot of its fields.
struct LibraryAnalysis {
  enum class Status {
    Analysed,       // the library opened the file and named its format
    NotRecognised,  // the library could not open it or found no format in it
    Stopped,        // the analysis was stopped at a bound or ended without a result
  };
  Status status = Status::NotRecognised;
  FieldSnapshot fields;
  // For Stopped: one line saying what stopped it, with its line feed.
  std::string stopLine;
};

// Opens the file (an absolute path) with the library in this process and takes the
// fill's fields of every stream; an empty snapshot when the library cannot open it.
FieldSnapshot SnapshotOfFile(const std::string& fullPath);

// The same in this process: no bound holds, so only for files known to be harmless.
LibraryAnalysis AnalyseInProcess(const std::string& fullPath);

// The same in a bounded worker process, so that a file on which the library never
// finishes (or crashes) costs at most the bounds and leaves this process untouched.
class LibraryWorker {
 public:
  explicit LibraryWorker(const ChildLimits& limits);
  LibraryAnalysis Analyse(const std::string& fullPath);
  // Starts the analysis of the file and returns at once, so that it runs while the
  // caller works; the next Analyse of the same path takes its result. Analysing
  // another path first waits for this one and drops it. Nothing is printed here: a
  // bound that stops it is told by that Analyse.
  void Prefetch(const std::string& fullPath);

 private:
  ChildLimits limits_;
  BoundedWorker worker_;
  std::string prefetched_;  // the path of the request that is out, if any
};

// The worker with the bounds of the program's settings, made at first use.
LibraryWorker& ProgramLibraryWorker();
