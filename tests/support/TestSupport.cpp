/*
 * Provides helpers for tests that run programs and inspect the system: temporary folders, a file
 * under a path longer than 4,096 bytes, child processes with a chosen stdin, environment,
 * descriptors and limits, and readings from /proc. Run and Start both go through Spawn, which
 * forks a child in its own process group, and Feed, which writes the input and closes the pipe.
 * Run then reaps the child with ReapBy and reads its output back from temp files. Start leaves the
 * child running for Stop or WaitForExit, which act on its whole group.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// The inherited environment is copied into each child; entries are dropped where the request's own
// entries override them.
extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A random number names the folder. create_directory returns false if the name already exists,
    // so up to 100 names are tried before giving up.
    auto candidate = std::filesystem::temp_directory_path() / ("kestro-test-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Each step is a 200-byte folder name; with its slash it adds 201 bytes to the path.
const std::string kLongStep(200, 'd');
constexpr int kLongSteps = 22;  // 22 steps of 201 bytes: more than 4,096

}  // namespace

LongPathFile::LongPathFile(const std::string& folder, const std::string& name, const std::string& content)
    : name_(name) {
  // Each folder is reached with openat from the previous descriptor, never by its full path, so no
  // single call has to take the long path.
  int at = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On any failure the constructor returns early, keeping only the folders made so far, which the
  // destructor then removes.
  if (at < 0) return;
  folders_.push_back(at);
  for (int i = 0; i < kLongSteps; ++i) {
    if (mkdirat(at, kLongStep.c_str(), 0700) != 0) return;
    at = openat(at, kLongStep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return;
    folders_.push_back(at);
  }
  // O_EXCL refuses a file that already exists instead of overwriting it.
  const int out = openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return;
  const bool written = write(out, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  close(out);
  // The read-only descriptor is opened only when every byte was written.
  if (written) descriptor_ = openat(at, name.c_str(), O_RDONLY | O_CLOEXEC);
  // Example: a 20-byte folder and a 5-byte name give 20 + 22 × 201 + 1 + 5 = 4448.
  pathLength_ = folder.size() + kLongSteps * (kLongStep.size() + 1) + 1 + name.size();
}

LongPathFile::~LongPathFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!folders_.empty()) unlinkat(folders_.back(), name_.c_str(), 0);
  // Works from the deepest folder outward: each descriptor is closed, then that folder is removed
  // through its parent's descriptor. The folder passed in, at index 0, is only closed and never
  // removed.
  for (size_t i = folders_.size(); i-- > 0;) {
    close(folders_[i]);
    if (i > 0) unlinkat(folders_[i - 1], kLongStep.c_str(), AT_REMOVEDIR);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by tests must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Only real folders get owner rights added so their entries can be removed; links to folders
    // are skipped, so nothing outside the temp folder is changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  // All errors go to ec, so the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  const auto full = path_ / relative;
  // Intermediate folders are created, so a nested relative path works in one call. Unlike the
  // destructor's calls, this one can throw.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

std::string FixturePath(const std::string& name) { return std::string(KESTRO_TEST_DATA) + "/fixtures/" + name; }

std::string TestNameOfFixture(std::string name) {
  // Every byte that is not an ASCII letter or digit becomes an underscore: clip-01.mkv gives
  // clip_01_mkv.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string KestroPath() { return KESTRO_BINARY; }

namespace {

struct Child {
  pid_t pid = -1;
  int inFd = -1;
};

Child Spawn(const std::string& program, const RunRequest& request, int outFd, int errFd) {
  int inPipe[2];
  // O_CLOEXEC keeps both pipe ends out of the program; the read end reaches it only through the
  // dup2 onto 0.
  if (pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> env;
  // Extra entries replace inherited ones of the same name (the first one would win).
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& extra : request.env) replaced = replaced || nameOf(extra) == nameOf(entry);
    if (!replaced) env.push_back(entry);
  }
  for (const auto& extra : request.env) env.push_back(extra);
  // These arrays point into program, request and env, all of which are still alive when execve
  // runs in the child.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Its own process group lets kill(-pid) later reach the program and anything it has spawned.
    setpgid(0, 0);
    // Feed ignores SIGPIPE in this process; the program must start as a shell starts it.
    signal(SIGPIPE, SIG_DFL);
    // The three standard streams are set before the extra descriptors, so a request that names 0,
    // 1 or 2 overrides them.
    dup2(inPipe[0], 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    for (const auto& [number, fd] : request.descriptors) {
      // dup2 onto the same number would do nothing, so such an entry only has its close-on-exec
      // flag cleared.
      if (number != fd) dup2(fd, number);
      fcntl(number, F_SETFD, 0);  // a copy made by dup2 is kept on exec; so must be one already there
    }
    // Listed streams are closed last, so the program can start with one of its standard streams
    // absent.
    for (const int fd : request.closedStreams) close(fd);
    if (request.openFileLimit > 0) {
      // What this process had open would take the numbers under the limit.
      close_range(3, ~0u, 0);
      // The soft and hard limits are equal, so the program cannot raise its own limit.
      const rlimit limit{static_cast<rlim_t>(request.openFileLimit), static_cast<rlim_t>(request.openFileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    // 126 marks a failed setup step in the child, and 127 below marks a failed execve.
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent keeps only the write end, so the child sees end of input once Feed closes it.
  close(inPipe[0]);
  return Child{pid, inPipe[1]};
}

void Feed(Child& child, const std::string& input) {
  // SIGPIPE is ignored for the whole test process, so a child that exits without reading makes
  // write fail instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(child.inFd, input.data() + done, input.size() - done);
    // A write error or a zero write stops feeding, and the rest of the input is dropped.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(child.inFd);
  child.inFd = -1;
}

}  // namespace

namespace {

// Reaps the child; after the deadline it is killed. -1 unless it exited by itself.
int ReapBy(pid_t pid, std::chrono::steady_clock::time_point deadline, bool& timedOut) {
  int status = 0;
  timedOut = false;
  while (true) {
    // Polls with WNOHANG every 2 ms instead of blocking, so the deadline can be checked between
    // tries.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // The whole group is killed, then the leader is waited for so it does not stay a zombie.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      timedOut = true;
      break;
    }
    usleep(2000);
  }
  // exit(3) gives 3; death by a signal or by the timeout gives -1.
  return !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult Run(const std::string& program, const RunRequest& request) {
  // Output goes to temp files, not pipes, so a child that writes a lot never blocks while the
  // parent is still feeding it input.
  char outName[] = "/tmp/kestro-out-XXXXXX";
  char errName[] = "/tmp/kestro-err-XXXXXX";
  int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  // stdout becomes a pipe whose read end is closed at once, so the program's first write to it
  // raises SIGPIPE, which the child keeps at its default action.
  if (request.outputClosed) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    close(ends[0]);
    close(outFd);
    outFd = ends[1];
  }
  Child child = Spawn(program, request, outFd, errFd);
  // Input is fed before the deadline is set, so the timeout clock starts once all input is written
  // or refused.
  Feed(child, request.input);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);
  result.exitCode = ReapBy(child.pid, deadline, result.timedOut);
  close(outFd);
  close(errFd);
  // The files are read back by name after the parent's descriptors are closed, then unlinked.
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

pid_t Start(const std::string& program, const RunRequest& request, const std::string& outFile) {
  // stdout and stderr share one truncated file, so their output lands in it interleaved while the
  // program runs.
  const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Child child = Spawn(program, request, outFd, outFd);
  // The parent's copy is closed at once; the child keeps its own.
  close(outFd);
  Feed(child, request.input);
  return child.pid;
}

void Stop(pid_t pid) {
  // Kills the whole process group, then blocks until the leader is reaped.
  kill(-pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

int WaitForExit(pid_t pid, int timeoutMs) {
  bool timedOut = false;
  // Returns the same as Run's exitCode: the exit status, or -1 after a signal or a timeout, in
  // which case the group is killed.
  return ReapBy(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), timedOut);
}

namespace {

// The state letter and the parent of a process from /proc; false when it is gone.
bool ProcessState(pid_t pid, char& state, pid_t& parent) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name sits in parentheses and may contain spaces or ')', so the state letter and
  // parent pid are read after the last ')'.
  const size_t name = stat.rfind(')');  // the command name may hold anything
  if (name == std::string::npos) return false;
  int ppid = 0;
  if (std::sscanf(stat.c_str() + name + 1, " %c %d", &state, &ppid) != 2) return false;
  parent = ppid;
  return true;
}

}  // namespace

std::vector<pid_t> LiveChildren(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    // Names that are not numbers give 0 from atoi and are skipped by the pid > 0 test.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    char state = 0;
    pid_t of = 0;
    // Zombies are left out, since they have already exited and only await reaping.
    if (pid > 0 && ProcessState(pid, state, of) && of == parent && state != 'Z') children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// Returns true only when no page of the file is still resident after the drop; an empty file gives
// false.
bool DropFromPageCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const off_t size = lseek(fd, 0, SEEK_END);
  bool dropped = false;
  // fdatasync first writes back dirty pages, which the drop advice would otherwise leave in
  // memory.
  if (size > 0 && fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) {
    // Which pages are resident, seen through a mapping that touches none of them.
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const long page = sysconf(_SC_PAGESIZE);
      // One byte per page, rounded up: a 10000-byte file with 4096-byte pages needs 3.
      std::vector<unsigned char> resident(static_cast<size_t>((size + page - 1) / page));
      if (mincore(map, static_cast<size_t>(size), resident.data()) == 0) {
        // Only the lowest bit of each byte is defined as the resident flag.
        dropped = std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
      }
      munmap(map, static_cast<size_t>(size));
    }
  }
  close(fd);
  return dropped;
}

std::map<int, std::string> Descriptors(pid_t pid) {
  std::map<int, std::string> named;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = opendir(fds.c_str());
  if (folder == nullptr) return named;
  while (const dirent* entry = readdir(folder)) {
    char target[4096];
    // readlink adds no terminator, so n bounds the string. The . and .. entries are not links,
    // fail, and are left out.
    const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target);
    if (n > 0) named[std::atoi(entry->d_name)] = std::string(target, static_cast<size_t>(n));
  }
  closedir(folder);
  return named;
}

bool HoldsOpen(pid_t pid, const std::string& file) {
  // Link targets are compared exactly, so file must match the path as the kernel reports it.
  for (const auto& [fd, name] : Descriptors(pid))
    if (name == file) return true;
  return false;
}

std::string Rhash(const std::string& format, const std::string& file) {
  RunRequest request;
  // With --printf the tool prints only what the format asks for, and its stdout is returned.
  request.args = {"--printf=" + format, file};
  return Run("/usr/bin/rhash", request).out;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  // a, LF, b becomes a, CR, LF, b; an existing CR LF gets a second CR before its LF.
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that contains from is not replaced
  // again: Replaced("aa", "a", "ba") gives "baba".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool IsUtf8File(const std::string& path) {
  RunRequest request;
  request.args = {"-f", "UTF-8", "-t", "UTF-8", path};
  // Converting UTF-8 to UTF-8 fails on any invalid sequence, so exit code 0 means the whole file
  // is valid UTF-8.
  return Run("/usr/bin/iconv", request).exitCode == 0;
}

std::string LastLine(const std::string& text) {
  std::string body = text;
  // One trailing newline is ignored, so "a\nb\n" gives "b", and text without a newline is returned
  // whole.
  if (!body.empty() && body.back() == '\n') body.pop_back();
  const size_t lf = body.rfind('\n');
  return lf == std::string::npos ? body : body.substr(lf + 1);
}

}  // namespace testsupport
