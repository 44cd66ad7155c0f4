// The bounded worker: results come back whole, call after call, and every way the
// work can go wrong ends within its bound with the right reason and without a zombie,
// and the next call gets a fresh worker.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// A pipe whose ends a worker inherits (fork, no exec): the caller and the work tell
// each other how far they are, so that a case checks an order rather than a time.
class Signal {
 public:
  Signal() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Signal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Give() const { (void)!write(fds_[1], "x", 1); }
  // True once the other side has given the signal; false after the time limit, which
  // only guards against a hang.
  bool Wait(int timeoutMs = 60000) const {
    struct pollfd ready {fds_[0], POLLIN, 0};
    char byte;
    return poll(&ready, 1, timeoutMs) == 1 && read(fds_[0], &byte, 1) == 1;
  }

 private:
  int fds_[2];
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

}  // namespace
