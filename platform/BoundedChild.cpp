#include "platform/BoundedChild.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/ByteOrder.h"
#include "platform/WorkerThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Exit statuses the child uses to say why it ended without a result.
constexpr int kExitOutOfMemory = 120;
constexpr int kExitWriteFailed = 121;
constexpr int kExitWorkFailed = 122;

// How often the parent looks at the child's resident size while it waits.
constexpr int kMemoryCheckMilliseconds = 50;
constexpr size_t kReadChunk = 65536;
constexpr size_t kHeaderBytes = 8;
// The length a result frame gives for a work that did not reach what its request
// names: no result is that long.
constexpr uint64_t kNotReachedFrame = ~uint64_t{0};
// Requests are small (a path, say); anything longer is not from our caller.
constexpr uint64_t kMaxRequestBytes = uint64_t{1} << 20;
// How long an idle or ending worker gets to end by itself before it is killed.
constexpr int kStopMilliseconds = 2000;

// Sanitizer runtimes reserve terabytes of address space up front, so an
// address-space bound would stop every child at once; the resident-size watch of the
// parent is the memory bound there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceBound = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceBound = false;
#else
constexpr bool kAddressSpaceBound = true;
#endif
#else
constexpr bool kAddressSpaceBound = true;
#endif

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit limit {};
  limit.rlim_cur = soft;
  limit.rlim_max = hard;
  setrlimit(resource, &limit);
}

void QuietStandardStreams() {
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  if (null > STDOUT_FILENO) close(null);
}

// Closes every descriptor but the standard streams and `keep`. The worker is forked
// while the caller holds the run's files open (the file being hashed, a folder being
// walked); a copy kept here would hold a deleted file's space for the worker's life.
void CloseOtherDescriptors(int keep) {
#ifdef SYS_close_range
  const auto closeRange = [](unsigned first, unsigned last) {
    return first > last || syscall(SYS_close_range, first, last, 0U) == 0;
  };
  const unsigned kept = static_cast<unsigned>(keep);
  if (closeRange(3, kept - 1) && closeRange(kept + 1, ~0U)) return;
#endif
  // A kernel without close_range: the descriptors that are open, as /proc lists them.
  // Closing while the folder is read may hide entries from the same pass, so the walk
  // is repeated until a pass closes nothing.
  if (DIR* open = opendir("/proc/self/fd")) {
    for (bool closedAny = true; closedAny;) {
      closedAny = false;
      rewinddir(open);
      while (const dirent* entry = readdir(open)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == keep || fd == dirfd(open)) continue;
        close(static_cast<int>(fd));
        closedAny = true;
      }
    }
    closedir(open);
    return;
  }
  // No /proc either: every number up to the descriptor limit.
  struct rlimit limit {};
  const rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  for (rlim_t fd = STDERR_FILENO + 1; fd < top; ++fd)
    if (static_cast<int>(fd) != keep) close(static_cast<int>(fd));
}

// A worker whose caller has ended would work on for nobody until its bounds strike.
// The kernel sends the signal when the caller ends; one that ended between the fork
// and this call has already given the worker to another parent.
void EndWithTheCaller(pid_t caller) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != caller) _exit(0);
}

[[noreturn]] void OutOfMemory() { _exit(kExitOutOfMemory); }

bool SendAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The first bytes of a frame with a descriptor beside them (SCM_RIGHTS): the receiver
// gets its own copy of the descriptor with the read that takes those bytes.
ssize_t SendWithDescriptor(int fd, const char* data, size_t size, int descriptor) {
  struct iovec part {const_cast<char*>(data), size};
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr message {};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  struct cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
  ssize_t n;
  do {
    n = sendmsg(fd, &message, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

// A frame is the length as 8 bytes, least significant first, then the bytes; a
// descriptor of 0 or more goes with its first byte.
bool SendFrame(int fd, std::string_view bytes, int descriptor = -1) {
  uint8_t header[kHeaderBytes];
  StoreLittle64(header, bytes.size());
  const char* head = reinterpret_cast<const char*>(header);
  size_t sent = 0;
  if (descriptor >= 0) {
    const ssize_t n = SendWithDescriptor(fd, head, sizeof header, descriptor);
    if (n <= 0) return false;
    sent = static_cast<size_t>(n);
  }
  return SendAll(fd, head + sent, sizeof header - sent) && SendAll(fd, bytes.data(), bytes.size());
}

// The frame of a work that did not reach what its request names: a header alone.
bool SendNotReached(int fd) {
  uint8_t header[kHeaderBytes];
  StoreLittle64(header, kNotReachedFrame);
  return SendAll(fd, reinterpret_cast<const char*>(header), sizeof header);
}

uint64_t FrameLength(const std::string& header) {
  return LoadLittle64(reinterpret_cast<const uint8_t*>(header.data()));
}

// Reads a frame's header and takes the descriptor that came with it: -1 when none
// did. Any further descriptors (none are sent) are closed at once; all arrive with
// close-on-exec.
bool ReceiveHeaderBlocking(int fd, std::string& header, int& descriptor) {
  constexpr size_t kMostDescriptors = 4;
  descriptor = -1;
  header.resize(kHeaderBytes);
  size_t done = 0;
  while (done < kHeaderBytes) {
    struct iovec part {header.data() + done, kHeaderBytes - done};
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
    struct msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int received;
        std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
        if (descriptor < 0)
          descriptor = received;
        else
          close(received);
      }
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReceiveAllBlocking(int fd, std::string& out, size_t count) {
  out.resize(count);
  size_t done = 0;
  while (done < count) {
    ssize_t n = read(fd, out.data() + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The worker gets the same CPU time for every call, however much it has used before.
void SetCpuBudget(int seconds) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  struct rlimit limit {};
  getrlimit(RLIMIT_CPU, &limit);
  rlim_t soft = used + static_cast<rlim_t>(std::max(seconds, 1));
  if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) soft = limit.rlim_max;
  SetLimit(RLIMIT_CPU, soft, limit.rlim_max);
}

[[noreturn]] void ServeRequests(const ChildLimits& limits, const BoundedWorker::WorkOnDescriptor& work, int fd) {
  // A caller started with its standard streams closed hands over a socket in their
  // place, where /dev/null is about to go (or where the sanitizers would write).
  if (fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    fd = moved;
    if (fd < 0) _exit(kExitWorkFailed);
  }
  QuietStandardStreams();
  CloseOtherDescriptors(fd);
  signal(SIGPIPE, SIG_IGN);
  SetLimit(RLIMIT_CORE, 0, 0);
  if (kAddressSpaceBound && limits.memoryBytes > 0) {
    const rlim_t bytes = static_cast<rlim_t>(limits.memoryBytes);
    SetLimit(RLIMIT_AS, bytes, bytes);
  }
  std::set_new_handler(OutOfMemory);
  std::string header;
  std::string request;
  for (;;) {
    // The caller's end closed: it is done with this worker.
    int descriptor = -1;
    if (!ReceiveHeaderBlocking(fd, header, descriptor)) _exit(0);
    const uint64_t size = FrameLength(header);
    if (size > kMaxRequestBytes || !ReceiveAllBlocking(fd, request, size)) _exit(kExitWorkFailed);
    SetCpuBudget(limits.cpuSeconds);
    std::optional<std::string> result;
    try {
      result = work(request, descriptor);
    } catch (const std::bad_alloc&) {
      _exit(kExitOutOfMemory);
    } catch (...) {
      _exit(kExitWorkFailed);
    }
    // The file it names is the caller's for this request alone.
    if (descriptor >= 0) close(descriptor);
    const bool sent = result ? SendFrame(fd, *result) : SendNotReached(fd);
    if (!sent) _exit(kExitWriteFailed);
  }
}

// Resident bytes of a process, 0 when they cannot be read.
int64_t ResidentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  long long pages = 0;
  if (std::sscanf(text, "%*s %lld", &pages) != 1) return 0;
  return static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
}

struct Reaped {
  int status = 0;
};

Reaped ReapBlocking(pid_t pid) {
  Reaped reaped;
  while (waitpid(pid, &reaped.status, 0) < 0 && errno == EINTR) {
  }
  return reaped;
}

Reaped KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  return ReapBlocking(pid);
}

// Waits until the deadline for a worker that is ending by itself; false when it has
// not ended by then. A process descriptor wakes the wait the moment the worker has
// ended; without one (an older kernel) the wait sleeps in doubling steps.
bool ReapBefore(pid_t pid, Clock::time_point deadline, Reaped& reaped) {
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process >= 0) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      struct pollfd ended {process, POLLIN, 0};
      const int polled = poll(&ended, 1, static_cast<int>(std::max<int64_t>(left, 0)));
      if (polled < 0 && errno == EINTR) continue;
      break;
    }
    close(process);
  }
  struct timespec pause {0, 100000};  // 0.1 ms, doubling up to 10 ms
  for (;;) {
    const pid_t done = waitpid(pid, &reaped.status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return true;  // not ours to wait for any more
    if (Clock::now() >= deadline) return false;
    nanosleep(&pause, nullptr);
    pause.tv_nsec = std::min(pause.tv_nsec * 2, 10000000L);
  }
}

// Why a worker that was not stopped by the caller ended.
ChildOutcome OutcomeOfStatus(int status, int& detail) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU) return ChildOutcome::CpuLimit;
    detail = signal;
    return ChildOutcome::Crashed;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == kExitOutOfMemory) return ChildOutcome::MemoryLimit;
  detail = code;
  return ChildOutcome::Failed;
}

// Reads `count` more bytes into `out` before the deadline while watching the
// worker's resident size. Finished when they arrived; Failed at the end of the stream.
ChildOutcome ReceiveBefore(int fd, pid_t pid, const ChildLimits& limits, Clock::time_point deadline,
                           Clock::time_point& nextMemoryCheck, std::string& out, size_t count) {
  char chunk[kReadChunk];
  while (count > 0) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return ChildOutcome::WallLimit;
    if (limits.memoryBytes > 0 && now >= nextMemoryCheck) {
      if (ResidentBytes(pid) > limits.memoryBytes) return ChildOutcome::MemoryLimit;
      nextMemoryCheck = now + std::chrono::milliseconds(kMemoryCheckMilliseconds);
    }
    const auto wait = (limits.memoryBytes > 0 ? std::min(deadline, nextMemoryCheck) : deadline) - now;
    const int waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    struct pollfd ready {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, std::max(waitMs, 1));
    if (polled < 0 && errno != EINTR) return ChildOutcome::Failed;
    if (polled <= 0) continue;
    const ssize_t n = read(fd, chunk, std::min(count, sizeof chunk));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return ChildOutcome::Failed;
    out.append(chunk, static_cast<size_t>(n));
    count -= static_cast<size_t>(n);
  }
  return ChildOutcome::Finished;
}

}  // namespace

BoundedWorker::BoundedWorker(const ChildLimits& limits, Work work, int callsPerWorker)
    : BoundedWorker(
          limits,
          [work = std::move(work)](std::string_view request, int) { return std::optional<std::string>(work(request)); },
          callsPerWorker) {}

BoundedWorker::BoundedWorker(const ChildLimits& limits, WorkOnDescriptor work, int callsPerWorker)
    : limits_(limits), work_(std::move(work)), callsPerWorker_(std::max(callsPerWorker, 1)) {}

BoundedWorker::~BoundedWorker() { Stop(); }

bool BoundedWorker::Start(int& error) {
  if (RunningWorkerThreads() != 0) {
    error = EDEADLK;
    return false;
  }
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    error = errno;
    return false;
  }
  // Whatever sits in the caller's stdio buffers would be written twice otherwise.
  std::fflush(nullptr);
  const pid_t caller = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = errno;
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    EndWithTheCaller(caller);
    close(fds[0]);
    ServeRequests(limits_, work_, fds[1]);
  }
  close(fds[1]);
  pid_ = pid;
  socket_ = fds[0];
  calls_ = 0;
  return true;
}

void BoundedWorker::Stop() {
  // A worker busy with a request whose result nobody will take is not waited for.
  const bool busy = pending_ && !sendFailure_;
  pending_ = false;
  if (pid_ < 0) return;
  close(socket_);  // an idle worker ends at once when its request stream ends
  socket_ = -1;
  Reaped reaped;
  if (busy || !ReapBefore(pid_, Clock::now() + std::chrono::milliseconds(kStopMilliseconds), reaped))
    KillAndReap(pid_);
  pid_ = -1;
}

ChildResult BoundedWorker::EndAfterFailure(ChildOutcome stoppedFor) {
  ChildResult result;
  close(socket_);
  socket_ = -1;
  Reaped reaped;
  // At the end of its stream the worker has ended or is ending by itself: its status
  // says why. Otherwise it is stopped here, unless a CPU bound struck first.
  const bool ended = stoppedFor == ChildOutcome::Failed &&
                     ReapBefore(pid_, Clock::now() + std::chrono::milliseconds(kStopMilliseconds), reaped);
  if (!ended) reaped = KillAndReap(pid_);
  pid_ = -1;
  const bool cpuFirst = WIFSIGNALED(reaped.status) && WTERMSIG(reaped.status) == SIGXCPU;
  if (ended)
    result.outcome = OutcomeOfStatus(reaped.status, result.detail);
  else
    result.outcome = cpuFirst ? ChildOutcome::CpuLimit : stoppedFor;
  return result;
}

ChildResult BoundedWorker::Call(std::string_view request, int descriptor) {
  Send(request, descriptor);
  return Collect();
}

void BoundedWorker::DropPending() {
  if (!pending_) return;
  if (Ready())
    (void)Collect();
  else
    Stop();
}

void BoundedWorker::Send(std::string_view request, int descriptor) {
  DropPending();
  pending_ = true;
  sendFailure_.emplace();
  if (pid_ < 0 && !Start(sendFailure_->detail)) return;
  if (!SendFrame(socket_, request, descriptor)) {
    // The worker ended while it waited (stopped from outside, say): one fresh try.
    Stop();
    pending_ = true;
    if (!Start(sendFailure_->detail)) return;
    if (!SendFrame(socket_, request, descriptor)) {
      sendFailure_ = EndAfterFailure(ChildOutcome::Failed);
      return;
    }
  }
  sendFailure_.reset();
  sentAt_ = Clock::now();
}

bool BoundedWorker::Ready() const {
  if (!pending_ || sendFailure_) return true;
  struct pollfd ready {socket_, POLLIN, 0};
  return poll(&ready, 1, 0) != 0;
}

ChildResult BoundedWorker::Collect() {
  ChildResult result;
  if (!pending_) {
    result.outcome = ChildOutcome::Failed;
    return result;
  }
  pending_ = false;
  if (sendFailure_) return *std::exchange(sendFailure_, std::nullopt);
  const Clock::time_point deadline = sentAt_ + std::chrono::milliseconds(limits_.wallMilliseconds);
  Clock::time_point nextMemoryCheck = sentAt_ + std::chrono::milliseconds(kMemoryCheckMilliseconds);
  std::string header;
  ChildOutcome got = ReceiveBefore(socket_, pid_, limits_, deadline, nextMemoryCheck, header, kHeaderBytes);
  if (got != ChildOutcome::Finished) return EndAfterFailure(got);
  const uint64_t size = FrameLength(header);
  if (size == kNotReachedFrame) {
    result.outcome = ChildOutcome::NotReached;
  } else {
    if (size > limits_.resultBytes) return EndAfterFailure(ChildOutcome::ResultTooLarge);
    got = ReceiveBefore(socket_, pid_, limits_, deadline, nextMemoryCheck, result.bytes, static_cast<size_t>(size));
    if (got != ChildOutcome::Finished) return EndAfterFailure(got);
    result.outcome = ChildOutcome::Finished;
  }
  // A worker that has grown past half its memory bound would leave the next call
  // too little of it.
  if (++calls_ >= callsPerWorker_ || (limits_.memoryBytes > 0 && ResidentBytes(pid_) > limits_.memoryBytes / 2))
    Stop();
  return result;
}
