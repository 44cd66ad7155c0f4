#pragma once

// The program's own worker threads (the hash ring's read and hashing threads, the
// decoder's read-ahead thread) counted while they run. A fork without exec copies
// only the calling thread, with every lock the others held at that moment, so
// BoundedWorker starts a worker only while this count is 0.

// Counts one worker thread for as long as it lives: the thread's starter holds it
// from before the thread starts until after it is joined.
class WorkerThreadMark {
 public:
  WorkerThreadMark();
  ~WorkerThreadMark();
  // Neither copied nor moved (this deletes both): each mark counts exactly once.
  WorkerThreadMark(WorkerThreadMark&&) = delete;
};

int RunningWorkerThreads();
