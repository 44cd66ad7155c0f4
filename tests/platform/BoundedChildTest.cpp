// The bounded worker: results come back whole, call after call, and every way the
// work can go wrong ends within its bound with the right reason and without a zombie,
// and the next call gets a fresh worker.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

double SecondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    ChildResult result;
    const double seconds = SecondsOf([&] { result = worker.Call("bad"); });
    EXPECT_EQ(result.outcome, c.outcome) << c.name << " detail " << result.detail;
    EXPECT_TRUE(result.bytes.empty()) << c.name;
    EXPECT_LT(seconds, limits.wallMilliseconds / 1000.0 + 0.5) << c.name;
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
  usleep(100000);
  ChildResult result = worker.Call("");
  EXPECT_EQ(result.outcome, ChildOutcome::Finished);
  EXPECT_NE(result.bytes, first);
}

// Send returns while the work runs: the caller's own work overlaps it, and Collect
// then waits only for what is left. A second Send drops the first request's result.
TEST(BoundedChild, SendReturnsAtOnceAndCollectTakesTheResult) {
  BoundedWorker worker(SmallLimits(), [](std::string_view request) {
    usleep(300000);
    return "done " + std::string(request);
  }, 10);
  EXPECT_EQ(worker.Collect().outcome, ChildOutcome::Failed);  // nothing was sent
  ChildResult result;
  const double sending = SecondsOf([&] { worker.Send("a"); });
  EXPECT_LT(sending, 0.2);
  EXPECT_TRUE(worker.Pending());
  usleep(300000);
  const double collecting = SecondsOf([&] { result = worker.Collect(); });
  EXPECT_LT(collecting, 0.2);
  EXPECT_EQ(result.outcome, ChildOutcome::Finished);
  EXPECT_EQ(result.bytes, "done a");
  EXPECT_FALSE(worker.Pending());

  worker.Send("b");
  worker.Send("c");
  result = worker.Collect();
  EXPECT_EQ(result.bytes, "done c");
  EXPECT_EQ(worker.Call("d").bytes, "done d");
}

// The wall bound counts from Send, not from Collect.
TEST(BoundedChild, TheWallBoundCountsFromSend) {
  ChildLimits limits = SmallLimits();
  limits.wallMilliseconds = 400;
  BoundedWorker worker(limits, [](std::string_view) {
    usleep(5000000);
    return std::string("late");
  }, 10);
  worker.Send("");
  usleep(500000);
  ChildResult result;
  const double collecting = SecondsOf([&] { result = worker.Collect(); });
  EXPECT_EQ(result.outcome, ChildOutcome::WallLimit);
  EXPECT_LT(collecting, 1.0);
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
