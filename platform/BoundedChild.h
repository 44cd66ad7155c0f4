#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Runs a piece of work in a child process that cannot take the caller down with it:
// each call has bounds on CPU time, memory and wall time, and whatever the work does
// (loops for ever, grows without end, crashes, leaks) ends with the child. Fork only,
// no exec: the work is a function of this program.
//
// The child is a worker that serves one call after another, so a call costs a round
// trip rather than a new process with cold caches. A call that goes wrong ends the
// worker; the next call starts a fresh one. So does every `callsPerWorker`-th call
// and a call after which the worker holds more than half its memory bound, which
// keeps what the work leaks or leaves behind from adding up.

struct ChildLimits {
  int cpuSeconds = 0;          // CPU time of one call
  int64_t memoryBytes = 0;     // address space (and resident size) of the worker
  int wallMilliseconds = 0;    // real time of one call, from the request to the result
  size_t resultBytes = 0;      // the longest result the caller takes
};

enum class ChildOutcome {
  Finished,        // the work returned and its bytes arrived whole
  CpuLimit,        // stopped at the CPU-time bound
  MemoryLimit,     // stopped at the memory bound
  WallLimit,       // stopped at the wall-time bound
  ResultTooLarge,  // the result was longer than resultBytes; the worker was stopped
  Crashed,         // ended by a signal of its own (detail: the signal number)
  Failed,          // ended without a whole result (detail: its exit status)
  NotStarted,      // no worker could be made (detail: errno)
  // The work found that it could not reach what the request names (a file another
  // than the one meant, say) and did not run; the worker goes on. No bytes.
  NotReached,
};

struct ChildResult {
  ChildOutcome outcome = ChildOutcome::NotStarted;
  int detail = 0;
  std::string bytes;  // the work's result; only meaningful when Finished
};

class BoundedWorker {
 public:
  // The worker's side: one request in, its result out.
  using Work = std::function<std::string(std::string_view request)>;
  // The same with the worker's copy of the descriptor sent with the request, -1 when
  // none came; it is closed after the call. No result means NotReached.
  using WorkOnDescriptor = std::function<std::optional<std::string>(std::string_view request, int descriptor)>;

  BoundedWorker(const ChildLimits& limits, Work work, int callsPerWorker);
  BoundedWorker(const ChildLimits& limits, WorkOnDescriptor work, int callsPerWorker);
  // Ends the worker and reaps it.
  ~BoundedWorker();
  BoundedWorker(const BoundedWorker&) = delete;
  BoundedWorker& operator=(const BoundedWorker&) = delete;

  // Runs the work on the request in the worker (started when there is none). A
  // descriptor of 0 or more goes with the request: the worker gets a copy of it (the
  // caller keeps its own), so that it can reach a file that no name of its own gives.
  ChildResult Call(std::string_view request, int descriptor = -1);
  // The same in two halves, so the caller can work while the worker does: Send hands
  // the request over and returns at once, Collect waits for its result. The wall
  // bound counts from Send; the resident size is watched only while Collect waits
  // (the address-space bound holds throughout). A Call or Send while a request is
  // out drops that one: a result already there is read and thrown away, and a worker
  // still busy with it is stopped rather than waited for (the new request goes to a
  // fresh one).
  void Send(std::string_view request, int descriptor = -1);
  ChildResult Collect();
  bool Pending() const { return pending_; }
  // Drops the request that is out, if any, as a Send would: a result already there is
  // read and thrown away (the worker stays for the next call), a worker still busy
  // with it is stopped.
  void DropPending();
  // True when Collect would not wait: the result (or the end of the worker) is there.
  bool Ready() const;
  // Ends the worker now; the next call starts a new one. A request still out is
  // dropped.
  void Stop();
  // The worker process, -1 while there is none.
  pid_t WorkerPid() const { return pid_; }

  // In the worker, standard input and output are /dev/null (the caller's console is
  // never written to; standard error stays, for the sanitizers' reports), every other
  // descriptor it was forked with but its socket is closed (the files the caller
  // holds open), a descriptor sent with a request lives only for that call, SIGPIPE is
  // ignored and no core file is written; it ends with _exit,
  // so no exit handler, stdio buffer or leak check of the caller's copy runs there.
  // It is killed when the thread that started it ends, which is the caller's main
  // thread: a worker never outlives the program. The caller never gets SIGPIPE from
  // it, keeps no zombie and leaks no descriptor (close-on-exec throughout).

 private:
  // Forks the worker. Without exec the child holds only a copy of this thread, and a
  // lock another thread held at the fork would never be released there; so a worker
  // is started only while no worker thread of ours runs (platform/WorkerThreads.h):
  // with one running, Start fails with EDEADLK and the call is NotStarted.
  bool Start(int& error);
  ChildResult EndAfterFailure(ChildOutcome stoppedFor);

  ChildLimits limits_;
  WorkOnDescriptor work_;
  int callsPerWorker_;
  pid_t pid_ = -1;
  int socket_ = -1;
  int calls_ = 0;
  // A request handed over by Send and not yet collected; when it could not be
  // handed over, `sendFailure_` holds the result Collect gives.
  bool pending_ = false;
  std::optional<ChildResult> sendFailure_;
  std::chrono::steady_clock::time_point sentAt_;
};
