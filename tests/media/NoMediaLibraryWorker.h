#pragma once
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <string>

#include "media/MediaInfoAnalysis.h"
#include "platform/WorkerThreads.h"

// For the tests: ends the program's worker for the media library (made first, on
// `mediaFile`, when there is none), as a worker killed from outside ends, and leaves it
// for its reaper. While a WorkerThreadMark lives after that, no worker can be started
// (none is forked while our own threads run), as when the system has no process or
// descriptor left for one: the next analysis finds the library not reached, with
// NotStartedLine() as its line. False when the worker could not be made or ended.
inline bool EndProgramMediaLibraryWorker(const std::string& mediaFile) {
  MediaInfoWorker& library = ProgramMediaInfoWorker();
  if (library.WorkerPid() < 0 && library.Analyse(mediaFile).status != MediaInfoAnalysis::Status::Analysed)
    return false;
  const pid_t worker = library.WorkerPid();
  if (worker < 0 || kill(worker, SIGKILL) != 0) return false;
  siginfo_t ended{};
  return waitid(P_PID, static_cast<id_t>(worker), &ended, WEXITED | WNOWAIT) == 0;
}

inline std::string NotStartedLine() {
  return "Analysis stopped: no process for the media library could be started (" + std::string(std::strerror(EDEADLK)) +
         ")\n";
}
