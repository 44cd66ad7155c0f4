// The bounded worker: results come back whole, call after call, and every way the
// work can go wrong ends within its bound with the right reason and without a zombie,
// and the next call gets a fresh worker.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/BoundedChild.h"
#include "platform/WorkerThreads.h"

namespace {

ChildLimits SmallLimits() {
  ChildLimits limits;
  limits.cpuSeconds = 1;
  limits.memoryBytes = int64_t{256} << 20;
  limits.wallMilliseconds = 30000;
  limits.resultBytes = 1 << 20;
  return limits;
}

void ExpectNoChildLeft() {
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A count in memory shared with the workers forked after it was made (the worker
// keeps no descriptor of ours, so no pipe reaches it): the caller and the work tell
// each other how far they are, so that a case checks an order rather than a time.
class Signal {
 public:
  Signal()
      : count_(static_cast<std::atomic<int>*>(
            mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (count_) std::atomic<int>(0);
  }
  ~Signal() { munmap(count_, sizeof(std::atomic<int>)); }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Give() const { count_->fetch_add(1); }
  // True once the other side has given the signal (each Give is taken once); false
  // after about the time limit, which only guards against a hang.
  bool Wait(int timeoutMs = 60000) const {
    for (int waited = 0;; ++waited) {
      int given = count_->load();
      while (given > 0)
        if (count_->compare_exchange_weak(given, given - 1)) return true;
      if (waited >= timeoutMs) return false;
      usleep(1000);
    }
  }
  int Given() const { return count_->load(); }

 private:
  std::atomic<int>* count_;
};

// Waits until the process has ended (a zombie, or reaped); false after a minute.
bool WaitUntilEnded(pid_t pid) {
  for (int i = 0; i < 30000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
    usleep(2000);
  }
  return false;
}

TEST(BoundedChild, HandsBackTheWholeResult) {
  // Larger than a pipe's buffer and than one read, with every byte value in it.
  std::string expected;
  for (int i = 0; i < 300000; ++i) expected.push_back(static_cast<char>(i * 7));
  {
    BoundedWorker worker(SmallLimits(), [&](std::string_view request) {
      return request == "empty" ? std::string() : expected + std::string(request);
    }, 100);
    for (const char* request : {"a", "empty", "bc"}) {
      ChildResult result = worker.Call(request);
      EXPECT_EQ(result.outcome, ChildOutcome::Finished) << request;
      EXPECT_EQ(result.bytes, request == std::string("empty") ? "" : expected + request);
    }
  }
  ExpectNoChildLeft();
}

TEST(BoundedChild, NoWorkerIsForkedWhileAWorkerThreadRuns) {
  BoundedWorker worker(SmallLimits(), [](std::string_view) { return std::string("done"); }, 100);
  {
    const WorkerThreadMark running;
    EXPECT_EQ(RunningWorkerThreads(), 1);
    const ChildResult refused = worker.Call("");
    EXPECT_EQ(refused.outcome, ChildOutcome::NotStarted);
    EXPECT_EQ(refused.detail, EDEADLK);
    ExpectNoChildLeft();
  }
  EXPECT_EQ(RunningWorkerThreads(), 0);
  const ChildResult served = worker.Call("");
  EXPECT_EQ(served.outcome, ChildOutcome::Finished);
  EXPECT_EQ(served.bytes, "done");
}

TEST(BoundedChild, OneWorkerServesManyCallsThenAFreshOneTakesOver) {
  BoundedWorker worker(SmallLimits(), [](std::string_view) { return std::to_string(getpid()); }, 3);
  std::vector<std::string> pids;
  for (int i = 0; i < 6; ++i) pids.push_back(worker.Call("").bytes);
  EXPECT_EQ(pids[0], pids[1]);
  EXPECT_EQ(pids[0], pids[2]);
  EXPECT_NE(pids[2], pids[3]);
  EXPECT_EQ(pids[3], pids[5]);
  EXPECT_NE(pids[0], std::to_string(getpid()));
}

TEST(BoundedChild, ChildChangesStayInTheChild) {
  int counter = 1;
  BoundedWorker worker(SmallLimits(), [&](std::string_view) {
    counter = 2;
    // The console of the caller is not the child's: this goes to /dev/null.
    std::fputs("child output\n", stdout);
    std::fflush(stdout);
    return std::string("x");
  }, 10);
  testing::internal::CaptureStdout();
  ChildResult result = worker.Call("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(result.outcome, ChildOutcome::Finished);
  EXPECT_EQ(counter, 1);
}

TEST(BoundedChild, EachBoundStopsTheChildWithItsReason) {
  struct Case {
    const char* name;
    std::function<std::string()> work;
    ChildOutcome outcome;
    bool memory = false;  // a memory case: the other bounds stay out of its way
  };
  const std::vector<Case> cases = {
      {"endless loop",
       [] {
         volatile unsigned long spin = 0;
         for (;;) spin = spin + 1;
         return std::string();
       },
       ChildOutcome::CpuLimit},
      {"growing memory",
       [] {
         std::vector<char*> blocks;
         for (;;) {
           char* block = static_cast<char*>(std::malloc(1 << 20));
           if (block == nullptr) throw std::bad_alloc();
           std::memset(block, 1, 1 << 20);  // resident, not only reserved
           blocks.push_back(block);
         }
         return std::string();
       },
       ChildOutcome::MemoryLimit, true},
      {"growing memory through new",
       [] {
         std::vector<std::vector<char>*> blocks;
         for (;;) blocks.push_back(new std::vector<char>(1 << 20, 1));
         return std::string();
       },
       ChildOutcome::MemoryLimit, true},
      {"sleeping", [] {
         for (;;) pause();
         return std::string();
       },
       ChildOutcome::WallLimit},
      {"endless result", [] { return std::string(size_t{3} << 20, 'r'); }, ChildOutcome::ResultTooLarge},
      {"abort", [] {
         std::signal(SIGABRT, SIG_DFL);
         std::abort();
         return std::string();
       },
       ChildOutcome::Crashed},
      {"exception", []() -> std::string { throw 5; }, ChildOutcome::Failed},
  };
  for (const Case& c : cases) {
    // Only the bound of the case may strike, even on a loaded machine.
    ChildLimits limits = SmallLimits();
    limits.wallMilliseconds = c.outcome == ChildOutcome::WallLimit ? 1500 : 60000;
    if (c.memory) {
      // Sanitizer builds touch memory slowly.
      limits.memoryBytes = int64_t{128} << 20;
      limits.cpuSeconds = 60;
    }
    // The first call runs the work; the one before and the one after are ordinary.
    int calls = 0;
    BoundedWorker worker(limits, [&](std::string_view request) {
      return request == "bad" ? c.work() : std::string("good") + std::to_string(++calls);
    }, 100);
    EXPECT_EQ(worker.Call("").bytes, "good1") << c.name;
    // The outcome names the bound that struck first: the case's own.
    ChildResult result = worker.Call("bad");
    EXPECT_EQ(result.outcome, c.outcome) << c.name << " detail " << result.detail;
    EXPECT_TRUE(result.bytes.empty()) << c.name;
    ExpectNoChildLeft();
    // A fresh worker: the count starts again.
    ChildResult after = worker.Call("");
    EXPECT_EQ(after.outcome, ChildOutcome::Finished) << c.name;
    EXPECT_EQ(after.bytes, "good1") << c.name;
  }
}

// A worker left holding more than half its memory bound after a call is replaced,
// so what one call keeps cannot starve the next; one that holds little is kept.
TEST(BoundedChild, AWorkerHoldingHalfItsMemoryIsReplaced) {
  static std::vector<char> kept;
  // Touching the pages costs CPU time, the more on a busy machine: the CPU bound
  // stays out of the way.
  ChildLimits limits = SmallLimits();
  limits.cpuSeconds = 30;
  BoundedWorker worker(limits, [](std::string_view request) {
    if (request == "keep") kept.assign(size_t{160} << 20, 1);  // 160 of 256 MiB, touched
    return std::to_string(getpid());
  }, 100);
  const std::string first = worker.Call("").bytes;
  const ChildResult keepResult = worker.Call("keep");
  ASSERT_EQ(keepResult.outcome, ChildOutcome::Finished) << "detail " << keepResult.detail;
  const std::string keeping = keepResult.bytes;
  const std::string after = worker.Call("").bytes;
  EXPECT_EQ(first, keeping);
  EXPECT_NE(keeping, after);
  EXPECT_TRUE(kept.empty());  // the caller's copy never grew
}

TEST(BoundedChild, CrashSaysWhichSignal) {
  BoundedWorker worker(SmallLimits(), [](std::string_view) {
    std::signal(SIGABRT, SIG_DFL);
    raise(SIGABRT);
    return std::string("not reached");
  }, 10);
  ChildResult result = worker.Call("");
  EXPECT_EQ(result.outcome, ChildOutcome::Crashed);
  EXPECT_EQ(result.detail, SIGABRT);
}

TEST(BoundedChild, AWorkerKilledFromOutsideIsReplaced) {
  BoundedWorker worker(SmallLimits(), [](std::string_view) { return std::to_string(getpid()); }, 10);
  const std::string first = worker.Call("").bytes;
  kill(std::stoi(first), SIGKILL);
  ASSERT_TRUE(WaitUntilEnded(std::stoi(first)));
  ChildResult result = worker.Call("");
  EXPECT_EQ(result.outcome, ChildOutcome::Finished);
  EXPECT_NE(result.bytes, first);
}

// Send returns while the work runs: the work waits for the caller's word, which the
// caller gives only once Send has returned, and it has started before Collect is
// called. A second Send drops the first request's result.
TEST(BoundedChild, SendReturnsAtOnceAndCollectTakesTheResult) {
  const Signal started, go;
  BoundedWorker worker(SmallLimits(), [&](std::string_view request) {
    if (request == "a") {
      started.Give();
      if (!go.Wait()) return std::string("never told to go");
    }
    return "done " + std::string(request);
  }, 10);
  EXPECT_EQ(worker.Collect().outcome, ChildOutcome::Failed);  // nothing was sent
  worker.Send("a");
  EXPECT_TRUE(worker.Pending());
  ASSERT_TRUE(started.Wait());
  go.Give();
  ChildResult result = worker.Collect();
  EXPECT_EQ(result.outcome, ChildOutcome::Finished);
  EXPECT_EQ(result.bytes, "done a");
  EXPECT_FALSE(worker.Pending());

  worker.Send("b");
  worker.Send("c");
  result = worker.Collect();
  EXPECT_EQ(result.bytes, "done c");
  EXPECT_EQ(worker.Call("d").bytes, "done d");
}

// The wall bound counts from Send, not from Collect: a result that comes at once
// after the bound has passed since Send is not taken. Counted from Collect it would be.
TEST(BoundedChild, TheWallBoundCountsFromSend) {
  ChildLimits limits = SmallLimits();
  limits.wallMilliseconds = 2000;
  const Signal go;
  BoundedWorker worker(limits, [&](std::string_view) {
    return std::string(go.Wait() ? "answered" : "never told to go");
  }, 10);
  worker.Send("");
  std::this_thread::sleep_for(std::chrono::milliseconds(limits.wallMilliseconds + 200));
  go.Give();
  const ChildResult result = worker.Collect();
  EXPECT_EQ(result.outcome, ChildOutcome::WallLimit);
  ExpectNoChildLeft();
}

// A request still out when the worker is stopped or destroyed leaves no child behind.
TEST(BoundedChild, ARequestStillOutEndsWithTheWorker) {
  {
    BoundedWorker worker(SmallLimits(), [](std::string_view) {
      usleep(200000);
      return std::string("x");
    }, 10);
    worker.Send("");
    worker.Stop();
    EXPECT_FALSE(worker.Pending());
    EXPECT_EQ(worker.Collect().outcome, ChildOutcome::Failed);
    worker.Send("");
  }
  ExpectNoChildLeft();
}

TEST(BoundedChild, NoDescriptorIsLeftOpen) {
  const int before = dup(0);
  close(before);
  {
    BoundedWorker worker(SmallLimits(), [](std::string_view) { return std::string("y"); }, 4);
    for (int i = 0; i < 20; ++i) worker.Call("");
  }
  const int after = dup(0);
  close(after);
  EXPECT_EQ(after, before);
}

// The worker is forked while its caller holds files open: it keeps none of them, only
// its standard streams (input and output on /dev/null, the caller's standard error)
// and its socket.
TEST(BoundedChild, TheWorkerKeepsOnlyItsStandardStreamsAndItsSocket) {
  const std::string held = testing::TempDir() + "held-by-the-caller";
  const int file = open(held.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);  // inherited by a fork
  const int closedOnExec = open(held.c_str(), O_RDONLY | O_CLOEXEC);     // and so is this one
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_GE(file, 0);
  ASSERT_GE(closedOnExec, 0);
  BoundedWorker worker(SmallLimits(), [](std::string_view) { return std::string("x"); }, 10);
  ASSERT_EQ(worker.Call("").outcome, ChildOutcome::Finished);
  const pid_t pid = worker.WorkerPid();
  ASSERT_GT(pid, 0);

  auto target = [](const std::string& link) {
    char text[4096];
    const ssize_t n = readlink(link.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
  };
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::map<int, std::string> open;
  for (const auto& entry : std::filesystem::directory_iterator(fds))
    open[std::stoi(entry.path().filename())] = target(entry.path());
  ASSERT_EQ(open.size(), 4u);
  EXPECT_EQ(open[0], "/dev/null");
  EXPECT_EQ(open[1], "/dev/null");
  EXPECT_EQ(open[2], target("/proc/self/fd/2"));
  const std::string socket = open.rbegin()->second;
  EXPECT_EQ(socket.rfind("socket:", 0), 0u) << socket;
  close(file);
  close(closedOnExec);
  close(ends[0]);
  close(ends[1]);
  unlink(held.c_str());
}

// A descriptor sent with a request reaches the work as the worker's own copy of the
// same open file, closed on exec, and lives for that call alone: the next call finds
// it closed and gets none, the worker again holds only its standard streams and its
// socket, and the caller's descriptor stays open.
TEST(BoundedChild, ADescriptorSentWithARequestIsTheWorkersForThatCallAlone) {
  const std::string path = testing::TempDir() + "sent-with-a-request";
  { std::ofstream(path) << "the file's bytes"; }
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  BoundedWorker worker(SmallLimits(), [](std::string_view request, int descriptor) {
    if (!request.empty()) {
      const int earlier = std::atoi(std::string(request).c_str());
      return std::string(fcntl(earlier, F_GETFD) < 0 ? "closed" : "open") + " " + std::to_string(descriptor);
    }
    char bytes[64] = {};
    const ssize_t n = pread(descriptor, bytes, sizeof bytes - 1, 0);
    const bool closedOnExec = (fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
    return std::to_string(descriptor) + "|" + std::string(bytes, n > 0 ? static_cast<size_t>(n) : 0) + "|" +
           (closedOnExec ? "cloexec" : "inherited");
  }, 10);
  const ChildResult first = worker.Call("", file);
  ASSERT_EQ(first.outcome, ChildOutcome::Finished);
  const std::string number = first.bytes.substr(0, first.bytes.find('|'));
  EXPECT_EQ(first.bytes, number + "|the file's bytes|cloexec");
  const ChildResult second = worker.Call(number);
  ASSERT_EQ(second.outcome, ChildOutcome::Finished);
  EXPECT_EQ(second.bytes, "closed -1");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/" + std::to_string(worker.WorkerPid()) + "/fd"),
                          std::filesystem::directory_iterator{}),
            4);
  EXPECT_GE(fcntl(file, F_GETFD), 0);
  close(file);
  unlink(path.c_str());
}

// A work that finds it cannot reach what its request names says so with no result:
// the caller gets that outcome of its own, with no bytes, even where a result of the
// same text would be, and the worker goes on with the next call.
TEST(BoundedChild, AWorkThatDoesNotReachItsRequestSaysSoAndTheWorkerGoesOn) {
  BoundedWorker worker(SmallLimits(), [](std::string_view request, int) -> std::optional<std::string> {
    if (request == "away") return std::nullopt;
    return std::string(request);
  }, 10);
  const ChildResult away = worker.Call("away");
  EXPECT_EQ(away.outcome, ChildOutcome::NotReached);
  EXPECT_EQ(away.bytes, "");
  const pid_t pid = worker.WorkerPid();
  ASSERT_GT(pid, 0);
  const ChildResult here = worker.Call("not reached");
  EXPECT_EQ(here.outcome, ChildOutcome::Finished);
  EXPECT_EQ(here.bytes, "not reached");
  worker.Send("away");
  EXPECT_EQ(worker.Collect().outcome, ChildOutcome::NotReached);
  EXPECT_EQ(worker.WorkerPid(), pid);
}

// The caller is killed (kill -9) while its worker is busy: the worker ends too
// rather than working on for nobody until its bounds, which here are far away.
TEST(BoundedChild, ABusyWorkerEndsWhenItsCallerIsKilled) {
  const Signal busy;
  int pids[2];
  ASSERT_EQ(pipe(pids), 0);
  const pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    ChildLimits limits = SmallLimits();
    limits.cpuSeconds = 3600;
    limits.wallMilliseconds = 3600 * 1000;
    BoundedWorker worker(limits, [&](std::string_view) {
      busy.Give();
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
      return std::string();
    }, 10);
    worker.Send("");
    const pid_t pid = worker.WorkerPid();
    (void)!write(pids[1], &pid, sizeof pid);
    for (;;) pause();
  }
  close(pids[1]);
  pid_t worker = -1;
  struct pollfd ready {pids[0], POLLIN, 0};
  const bool told = poll(&ready, 1, 60000) == 1 && read(pids[0], &worker, sizeof worker) == sizeof worker;
  close(pids[0]);
  const bool working = told && worker > 0 && busy.Wait();
  kill(caller, SIGKILL);
  int status = 0;
  waitpid(caller, &status, 0);
  ASSERT_TRUE(working);
  const bool ended = WaitUntilEnded(worker);
  if (!ended) kill(worker, SIGKILL);
  EXPECT_TRUE(ended);
}

// A request still out when the next one comes is dropped: a worker busy with it is
// stopped, not waited for, and the next request goes to a fresh worker; a result that
// is already there is thrown away and the worker goes on.
TEST(BoundedChild, ARequestStillOutIsDroppedNotWaitedFor) {
  const Signal started, answered;
  ChildLimits limits = SmallLimits();
  BoundedWorker worker(limits, [&](std::string_view request) {
    if (request == "slow") {
      started.Give();
      // It answers by itself well within the wall bound: a caller that waited would
      // get this answer and keep this worker.
      const Signal never;
      never.Wait(limits.wallMilliseconds / 2);
      answered.Give();
    }
    return std::to_string(getpid());
  }, 100);
  worker.Send("slow");
  ASSERT_TRUE(started.Wait());
  const pid_t busy = worker.WorkerPid();
  const ChildResult next = worker.Call("next");
  EXPECT_EQ(next.outcome, ChildOutcome::Finished);
  EXPECT_NE(next.bytes, std::to_string(busy));
  EXPECT_EQ(answered.Given(), 0);

  worker.Send("quick");
  for (int i = 0; i < 60000 && !worker.Ready(); ++i) usleep(1000);
  ASSERT_TRUE(worker.Ready());
  const pid_t done = worker.WorkerPid();
  EXPECT_EQ(worker.Call("next").bytes, std::to_string(done));
}

// A caller started with its standard input and output closed: the socket to the
// worker takes their numbers, and the worker's own /dev/null must not take its place.
TEST(BoundedChild, ACallerWithoutStandardStreamsIsServed) {
  const pid_t caller = fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    BoundedWorker worker(SmallLimits(), [](std::string_view request) { return "done " + std::string(request); }, 10);
    const ChildResult result = worker.Call("a");
    _exit(result.outcome == ChildOutcome::Finished && result.bytes == "done a" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(caller, &status, 0), caller);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
