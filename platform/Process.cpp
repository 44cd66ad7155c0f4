#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/WorkerThreads.h"

extern char** environ;

namespace {

// The signals whose disposition this program changes for itself: SIGPIPE is ignored
// for the whole run (platform/Console) and SIGIO once a lease is tried
// (platform/Files). A program started from here gets their defaults back; one that
// kept SIGIO ignored would never hear of its own leases breaking.
sigset_t SignalsWeChange() {
  sigset_t changed;
  sigemptyset(&changed);
  sigaddset(&changed, SIGPIPE);
  sigaddset(&changed, SIGIO);
  return changed;
}

}  // namespace

bool StartDetached(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  // The middle process below is a fork without exec, which holds only a copy of this
  // thread and every lock the others held: as for the media library's worker, it is
  // made only while no worker thread of ours runs (platform/WorkerThreads.h).
  if (RunningWorkerThreads() != 0) return false;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Everything the spawn needs is made here, so that the middle process only spawns
  // and ends: nothing there allocates.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  const sigset_t defaults = SignalsWeChange();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The middle process starts the program and ends at once, so the program is
  // adopted by init and reaped there; we only wait for the short-lived middle one.
  const pid_t middle = fork();
  if (middle == 0) {
    pid_t child;
    _exit(posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ) == 0 ? 0 : 1);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (middle < 0) return false;
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Going up from 0, the lowest free number is this one; dup2 makes sure of it
    // should the open of a lower one have failed.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0 || null == fd) continue;
    dup2(null, fd);
    close(null);
  }
}
