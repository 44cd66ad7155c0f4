#include "platform/FileHandle.h"

#include "platform/FileIdentity.h"
#include "platform/ReadFault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The tests' read and open faults of the readers that read through this class.
ReadFaultRange g_readFault;
OpenFault g_openFault;

thread_local uint64_t t_bytesRead = 0;
thread_local uint64_t t_holeLookups = 0;

// lseek for SEEK_HOLE or SEEK_DATA, counted.
off_t LookUp(int fd, int64_t from, int whence) {
  ++t_holeLookups;
  return lseek(fd, static_cast<off_t>(from), whence);
}

}  // namespace

namespace file_handle_testing {

bool FailReadsFrom(const std::string& path, int64_t offset, int64_t length) {
  return g_readFault.Place(path, offset, length);
}

void ClearReadFault() { g_readFault.Clear(); }

bool FailOpensOf(const std::string& path, int error) { return g_openFault.Place(path, error); }

void ClearOpenFault() { g_openFault.Clear(); }

}  // namespace file_handle_testing

bool FileHandle::ReadFault(int64_t& start, int64_t& end) const { return g_readFault.In(fd_, start, end); }

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept { *this = std::move(other); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    position_ = std::exchange(other.position_, 0);
    device_ = std::exchange(other.device_, 0);
    error_ = std::exchange(other.error_, 0);
    buffer_ = std::move(other.buffer_);
    bufferOffset_ = std::exchange(other.bufferOffset_, 0);
    bufferStart_ = std::exchange(other.bufferStart_, 0);
    bufferEnd_ = std::exchange(other.bufferEnd_, 0);
    noWaitRefused_ = std::exchange(other.noWaitRefused_, false);
  }
  return *this;
}

bool FileHandle::OpenForReading(const std::string& path) {
  return Open(path, Access::Read, Disposition::OpenExisting);
}

bool FileHandle::Open(const std::string& path, Access access, Disposition disposition) {
  Close();
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  const bool writes = access != Access::Read;
  bool truncate = false;
  switch (disposition) {
    case Disposition::OpenExisting:
      break;
    case Disposition::CreateNew:
      if (writes) flags |= O_CREAT | O_EXCL;
      break;
    case Disposition::CreateAlways:
      if (writes) flags |= O_CREAT;
      truncate = writes;
      break;
    case Disposition::OpenAlways:
      if (writes) flags |= O_CREAT;
      break;
    case Disposition::TruncateExisting:
      truncate = writes;
      break;
  }
  // Without write access nothing may be created, so these two cannot succeed.
  if (!writes && (disposition == Disposition::CreateNew || disposition == Disposition::CreateAlways)) {
    error_ = EACCES;
    return false;
  }
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error_ = errno;
    close(fd);
    return false;
  }
  if (const int fault = g_openFault.ErrorOf(fd)) {
    error_ = fault;
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = EINVAL;
    close(fd);
    return false;
  }
  // While the file loop reads a file, its path must still name that file.
  if (!PinAllows(path, fd)) {
    error_ = ENOENT;
    close(fd);
    return false;
  }
  // Truncation only after the file is known to be a regular file.
  if (truncate && ftruncate(fd, 0) != 0) {
    error_ = errno;
    close(fd);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  position_ = 0;
  device_ = static_cast<uint64_t>(st.st_dev);
  error_ = 0;
  noWaitRefused_ = false;
  DropBuffer();
  return true;
}

void FileHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  position_ = 0;
  device_ = 0;
  DropBuffer();
}

int64_t FileHandle::Size() const {
  struct stat st;
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  if (fstat(fd_, &st) != 0) {
    error_ = errno;
    return -1;
  }
  error_ = 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileHandle::Seek(int64_t offset, Origin origin) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  int64_t base = 0;
  if (origin == Origin::Current) {
    base = position_;
  } else if (origin == Origin::End) {
    base = Size();
    if (base < 0) return -1;
  }
  // Overflow or a place before the start is an invalid seek, as lseek says.
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    error_ = EINVAL;
    return -1;
  }
  position_ = target;
  error_ = 0;
  return position_;
}

int64_t FileHandle::ReadAt(int64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  if (offset < 0) {
    error_ = EINVAL;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t faultStart = 0;
  int64_t faultEnd = 0;
  const bool fault = ReadFault(faultStart, faultEnd);
  size_t done = 0;
  while (done < count) {
    size_t chunk = std::min<size_t>(count - done, size_t{1} << 30);
    const int64_t at = offset + static_cast<int64_t>(done);
    if (fault && at < faultStart)
      chunk = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), faultStart - at));
    ssize_t got = pread(fd_, out + done, chunk, static_cast<off_t>(at));
    if (fault && at >= faultStart && at < faultEnd && got > 0) {
      got = -1;
      errno = EIO;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    t_bytesRead += static_cast<uint64_t>(got);
  }
  error_ = 0;
  return static_cast<int64_t>(done);
}

uint64_t FileHandle::BytesRead() { return t_bytesRead; }

uint64_t FileHandle::HoleLookups() { return t_holeLookups; }

int64_t FileHandle::ReadAtNoting(int64_t offset, void* buffer, size_t count, bool& waited) const {
  waited = false;
  int64_t faultStart = 0;
  int64_t faultEnd = 0;
  if (fd_ < 0 || offset < 0 || count == 0 || noWaitRefused_ || ReadFault(faultStart, faultEnd))
    return ReadAt(offset, buffer, count);
  // First only what the page cache holds; the rest, if any, as an ordinary read.
  struct iovec part {buffer, count};
  ssize_t cached;
  do {
    cached = preadv2(fd_, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
  } while (cached < 0 && errno == EINTR);
  if (cached > 0) t_bytesRead += static_cast<uint64_t>(cached);
  if (cached == static_cast<ssize_t>(count)) {
    error_ = 0;
    return cached;
  }
  if (cached < 0) {
    if (errno != EAGAIN) {
      noWaitRefused_ = true;
      return ReadAt(offset, buffer, count);
    }
    cached = 0;
  }
  const auto done = static_cast<size_t>(cached);
  const int64_t rest = ReadAt(offset + cached, static_cast<unsigned char*>(buffer) + done, count - done);
  if (rest < 0) return done > 0 ? cached : -1;
  // Nothing more at all: the file ended where the cached bytes did.
  waited = rest > 0;
  return cached + rest;
}

size_t FileHandle::LeadingZeros(const unsigned char* bytes, size_t count) {
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word != 0) break;
  }
  while (i < count && bytes[i] == 0) ++i;
  return i;
}

int64_t FileHandle::SkipZeros(int64_t from, int64_t end) const {
  if (fd_ < 0 || from < 0) return std::max<int64_t>(from, end);
  // Large blocks keep the system calls few; the first ones are smaller, so that a run
  // that ends soon costs a read of about its own length and not a whole large block.
  constexpr size_t kFirstBlock = size_t{64} << 10;
  constexpr size_t kBlock = size_t{1} << 20;
  std::vector<unsigned char> block;
  size_t blockBytes = kFirstBlock;
  int64_t position = from;
  while (position < end) {
    // A hole reads as zeros: the next data the file system holds is where to look.
    // Where SEEK_DATA is unknown or fails, every byte is read.
    const off_t data = LookUp(fd_, position, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) return end;  // only a hole up to the end of the file
    } else if (data > position) {
      position = std::min<int64_t>(data, end);
      continue;
    }
    if (block.size() < blockBytes) block.resize(blockBytes);
    int64_t readable = std::min<int64_t>(static_cast<int64_t>(blockBytes), end - position);
    // Data that a hole follows soon (a lone byte in a sparse region) is read only up to
    // the hole: past it the system would make every page of zeros the block reaches.
    if (data == position) {
      const int64_t hole = NextHole(position);
      if (hole > position) readable = std::min<int64_t>(readable, hole - position);
    }
    const auto want = static_cast<size_t>(readable);
    blockBytes = std::min(blockBytes * 4, kBlock);
    const int64_t got = ReadAt(position, block.data(), want);
    // A failed read is no zeros: the caller reads here next and meets the failure.
    if (got < 0) return position;
    const size_t count = static_cast<size_t>(got);
    const size_t zeros = LeadingZeros(block.data(), count);
    if (zeros < count) return position + static_cast<int64_t>(zeros);
    position += static_cast<int64_t>(count);
    // Short: the file ended inside the range, or the read failed after these bytes.
    if (count < want) return error_ != 0 ? position : end;
  }
  return end;
}

int64_t FileHandle::NextHole(int64_t from) const {
  if (fd_ < 0) return -1;
  const off_t hole = LookUp(fd_, from, SEEK_HOLE);
  if (hole >= 0) return static_cast<int64_t>(hole);
  // At or past the end there is no data to hold it.
  return errno == ENXIO ? from : INT64_MAX;
}

int64_t FileHandle::NextData(int64_t from) const {
  if (fd_ < 0) return -1;
  const off_t data = LookUp(fd_, from, SEEK_DATA);
  if (data >= 0) return static_cast<int64_t>(data);
  if (errno != ENXIO) return from;
  // No data from here on: a hole to the end, or a place at or past it.
  return std::max(from, Size());
}

int64_t FileHandle::Read(void* buffer, size_t count) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  if (!buffer_.empty()) {
    // The buffer holds bytes at the position only when the position lies inside it;
    // bytes already read stay valid, so a short step back costs no new read.
    const int64_t start = bufferOffset_;
    const int64_t end = bufferOffset_ + static_cast<int64_t>(bufferEnd_);
    if (position_ >= start && position_ < end) {
      bufferStart_ = static_cast<size_t>(position_ - bufferOffset_);
      const size_t take = std::min(count, bufferEnd_ - bufferStart_);
      std::memcpy(out, buffer_.data() + bufferStart_, take);
      bufferStart_ += take;
      done = take;
      position_ += static_cast<int64_t>(take);
    } else {
      DropBuffer();
    }
    // A large remainder goes straight to the caller; a small one refills the buffer.
    if (done < count && count - done < buffer_.size()) {
      const int64_t got = ReadAt(position_, buffer_.data(), buffer_.size());
      if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
      bufferOffset_ = position_;
      bufferStart_ = 0;
      bufferEnd_ = static_cast<size_t>(got);
      const size_t take = std::min(count - done, bufferEnd_);
      std::memcpy(out + done, buffer_.data(), take);
      bufferStart_ = take;
      done += take;
      position_ += static_cast<int64_t>(take);
      return static_cast<int64_t>(done);
    }
  }
  if (done < count) {
    const int64_t got = ReadAt(position_, out + done, count - done);
    if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
    done += static_cast<size_t>(got);
    position_ += got;
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Write(const void* buffer, size_t count) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  DropBuffer();
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t chunk = std::min<size_t>(count - done, size_t{1} << 30);
    const ssize_t put = pwrite(fd_, in + done, chunk, static_cast<off_t>(position_));
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(put);
    position_ += put;
  }
  error_ = 0;
  return static_cast<int64_t>(done);
}

bool FileHandle::SetEndOfFile() {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  DropBuffer();
  if (ftruncate(fd_, static_cast<off_t>(position_)) != 0) {
    error_ = errno;
    return false;
  }
  error_ = 0;
  return true;
}

void FileHandle::SetReadBuffer(size_t bytes) {
  DropBuffer();
  buffer_.assign(bytes, 0);
  buffer_.shrink_to_fit();
}

void FileHandle::Advise(AccessHint hint) {
  if (fd_ < 0) return;
  const int advice = hint == AccessHint::Sequential ? POSIX_FADV_SEQUENTIAL
                     : hint == AccessHint::Random   ? POSIX_FADV_RANDOM
                                                    : POSIX_FADV_NORMAL;
  // Only advice: a refusal changes nothing about what the reads return.
  (void)posix_fadvise(fd_, 0, 0, advice);
}

bool FileHandle::Flush() {
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  if (fdatasync(fd_) != 0) {
    error_ = errno;
    return false;
  }
  error_ = 0;
  return true;
}
