// A program started for the user (the browser on the file page) starts as from a
// fresh shell, whatever this program did to its own signals, and is never forked for
// while a worker thread of ours runs. Standard streams closed at the start are
// opened on /dev/null.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "platform/Process.h"
#include "platform/WorkerThreads.h"

namespace {

// A signal mask line of /proc/<pid>/status ("SigIgn", "SigBlk") as bits; signal n is
// bit n - 1.
uint64_t MaskOf(const std::string& status, const std::string& name) {
  const size_t at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return ~uint64_t{0};
  return std::stoull(status.substr(at + name.size() + 3, 16), nullptr, 16);
}

uint64_t Bit(int signal) { return uint64_t{1} << (signal - 1); }

TEST(StartDetached, TheProgramGetsTheSignalsWeChangeBackAndNoneBlocked) {
  testsupport::TempDir dir;
  const std::string copy = dir.str() + "/status";
  // As a run leaves them: broken pipes and lease breaks ignored; and a signal blocked.
  struct sigaction ignore {}, pipeBefore {}, ioBefore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  sigaction(SIGIO, &ignore, &ioBefore);
  sigset_t blocked, maskBefore;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);
  // The started program copies what the kernel says of itself.
  const bool started = StartDetached({"cp", "/proc/self/status", copy});
  pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
  sigaction(SIGIO, &ioBefore, nullptr);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  ASSERT_TRUE(started);

  std::string status;
  for (int i = 0; i < 60000; ++i) {
    status = testsupport::ReadFile(copy);
    if (status.find("\nnonvoluntary_ctxt_switches:") != std::string::npos) break;
    usleep(1000);
  }
  ASSERT_NE(status.find("\nnonvoluntary_ctxt_switches:"), std::string::npos) << status;
  const uint64_t ignored = MaskOf(status, "SigIgn");
  EXPECT_EQ(ignored & Bit(SIGPIPE), 0u) << status;
  EXPECT_EQ(ignored & Bit(SIGIO), 0u) << status;
  EXPECT_EQ(MaskOf(status, "SigBlk"), 0u) << status;
}

TEST(StartDetached, NoForkWhileAWorkerThreadRunsAndAMissingProgramIsNotStarted) {
  {
    const WorkerThreadMark running;
    EXPECT_FALSE(StartDetached({"true"}));
  }
  EXPECT_TRUE(StartDetached({"true"}));
  EXPECT_FALSE(StartDetached({"no-such-program-anywhere"}));
  EXPECT_FALSE(StartDetached({}));
}

// Closed standard streams come back on /dev/null at their own numbers, readable or
// writable as the stream is used and kept across an exec; an open one is left as it is.
TEST(OpenClosedStandardStreams, PutsDevNullWhereAStreamIsClosed) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct stat outBefore {};
    if (fstat(STDOUT_FILENO, &outBefore) != 0) _exit(10);
    close(STDIN_FILENO);
    close(STDERR_FILENO);
    OpenClosedStandardStreams();
    const auto isNull = [&](int fd, int mode) {
      struct stat now {};
      return fstat(fd, &now) == 0 && now.st_rdev == null.st_rdev && S_ISCHR(now.st_mode) &&
             (fcntl(fd, F_GETFL) & O_ACCMODE) == mode && fcntl(fd, F_GETFD) == 0;
    };
    struct stat outAfter {};
    if (!isNull(STDIN_FILENO, O_RDONLY)) _exit(1);
    if (!isNull(STDERR_FILENO, O_WRONLY)) _exit(2);
    if (fstat(STDOUT_FILENO, &outAfter) != 0 || outAfter.st_ino != outBefore.st_ino ||
        outAfter.st_dev != outBefore.st_dev)
      _exit(3);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
