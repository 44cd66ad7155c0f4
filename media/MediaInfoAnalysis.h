#pragma once
#include <string>

#include "media/MediaInfoSnapshot.h"
#include "platform/BoundedChild.h"
#include "platform/Files.h"

// The media library's analysis of one file, as a snapshot of its fields.
struct MediaInfoAnalysis {
  enum class Status {
    Analysed,       // the library opened the file and named its format
    NotRecognised,  // the library could not open it or found no format in it
    Stopped,        // the analysis was stopped at a bound or ended without a result
    // The library never saw the file: no worker could be started, or the file opened
    // here could not be given to it (the path names another file in the worker, or
    // none; a descriptor name's file could not be handed over or named). Nothing is
    // known of it, not even that it is not media.
    NotReached,
  };
  Status status = Status::NotRecognised;
  MediaInfoSnapshot fields;
  // For Stopped and NotReached: one line saying what stopped it, with its line feed.
  std::string stopLine;
};

// Opens the file (an absolute path) with the library in this process and takes the
// fill's fields of every stream; an empty snapshot when the library cannot open it.
MediaInfoSnapshot SnapshotOfFile(const std::string& fullPath);

// The same in this process: no bound holds, so only for files known to be harmless.
MediaInfoAnalysis AnalyseInProcess(const std::string& fullPath);

// The same in a bounded worker process, so that a file on which the library never
// finishes (or crashes) costs at most the bounds and leaves this process untouched.
// A worker ended by a signal that is none of its bounds may have been killed from
// outside (kill -9, the system's out-of-memory killer) with nothing wrong in the
// file, and a stopped analysis is final for the run files: so the file gets one more
// try in a fresh worker, and only a second crash stops its analysis. A file that
// really crashes the library costs two analyses.
//
// Every request carries the identity of the file opened here by its path (under the
// file loop's pin, the file the loop opened), and the library runs only on a file of
// that identity (else NotReached): a path that names another file in the worker, or
// none, is never read in its place. A descriptor name (/dev/stdin, /dev/fd/N, ...)
// would name the worker's own descriptors there: the worker is handed this process's
// descriptor of the file instead, and the library opens it through a link in a
// private folder whose name is the last step of the file's own name, so that the
// library judges the file by its own name (its extension) as it would by its path.
// Its CompleteName is then the path given here. A file whose own name the system
// cannot give (a path over 4,096 bytes) is not reached.
class MediaInfoWorker {
 public:
  explicit MediaInfoWorker(const ChildLimits& limits);
  // For the tests: `work` stands in for the library's snapshot in the worker.
  MediaInfoWorker(const ChildLimits& limits, BoundedWorker::Work work);
  MediaInfoAnalysis Analyse(const std::string& fullPath);
  // Starts the analysis of the file and returns at once, so that it runs while the
  // caller works; the next Analyse of the same path takes its result. Nothing is
  // printed here: a bound that stops it is told by that Analyse. A path already out
  // is not sent again. A Prefetch or Analyse of another path drops a request still
  // out, stopping the worker when it is still busy, so a file never waits for an
  // analysis nobody takes.
  void Prefetch(const std::string& fullPath);
  // The file the request that is out was sent for has ended without its analysis (it
  // changed while it was hashed, say): the request is dropped, so that its result
  // serves no later file, not even one at the same path. Nothing when none is out.
  void Drop();
  // True when the analysis that is out has ended, so that Analyse would not wait.
  bool Ready() const { return worker_.Ready(); }
  // The worker process, -1 while there is none.
  pid_t WorkerPid() const { return worker_.WorkerPid(); }

 private:
  // Sends the request for the file; false, with nothing out, when the file could not
  // be opened here (or, for a descriptor name, not handed over).
  bool SendFor(const std::string& fullPath);

  ChildLimits limits_;
  // Where the worker names a descriptor it is handed. It is made for a descriptor
  // name's request and removed here once its result is taken or dropped (the worker is
  // done with it, or was killed at a bound and reaped), with the link such a worker left.
  PrivateFolder folder_;
  BoundedWorker worker_;
  std::string prefetched_;  // the path of the request that is out, if any
  bool descriptorName_ = false;  // whether the last request sent was for a descriptor name
};

// The worker with the bounds of the program's settings, made at first use.
MediaInfoWorker& ProgramMediaInfoWorker();

// For the tests: while a path is set, the descriptor handed to the worker for a
// descriptor name is one of that file, while the identity sent is still that of the
// file the name gives, as a worker that reached another file would see it. Empty ends it.
namespace media_info_testing {
void HandOverInstead(const std::string& path);
// While set, that path is sent as a plain path even when it is a descriptor name, as
// a spelling that IsOwnDescriptorName does not know would be. Empty ends it.
void TakeAsPlainPath(const std::string& path);
}  // namespace media_info_testing
