#include "Common/IOStream.h"

#include <vector>

namespace {
const std::string kSourceFile = GetSourceFileName(__FILE__);
}

IOStream::IOStream(ToolSystem* tool, IOStream_AccessLocker* locker, uint32_t mode, uint32_t flags)
    : tool(tool), mode(mode), flags(flags), locker(locker) {
  if (tool != nullptr)
    tool->Log(ToolSystem::kMaskLifetime, kSourceFile.c_str(), "IOStream::IOStream", __LINE__,
              ToolSystem::kTypeTrace, L"ctor\n");
}

IOStream::~IOStream() {
  if (tool != nullptr)
    tool->Log(ToolSystem::kMaskLifetime, kSourceFile.c_str(), "IOStream::~IOStream", __LINE__,
              ToolSystem::kTypeTrace, L"dtor\n");
}

namespace {

// Holds the locker for one call; it is released also if the call ever threw.
class LockerGuard {
 public:
  explicit LockerGuard(IOStream_AccessLocker* locker) : locker_(locker) {
    if (locker_ != nullptr) locker_->Lock();
  }
  ~LockerGuard() {
    if (locker_ != nullptr) locker_->Unlock();
  }
  LockerGuard(const LockerGuard&) = delete;
  LockerGuard& operator=(const LockerGuard&) = delete;

 private:
  IOStream_AccessLocker* locker_;
};

}  // namespace

int IOStream::LockedRead(void* buffer, int count) {
  LockerGuard guard(locker);
  return Read(buffer, count);
}

int IOStream::LockedWrite(const void* buffer, int count) {
  LockerGuard guard(locker);
  return Write(buffer, count);
}

bool IOStream::SearchPattern(const uint8_t* pattern, const uint8_t* mask, int16_t length, int mostMisses,
                             int& misses) {
  misses = 0;
  if (pattern == nullptr || mask == nullptr || length < 1) return false;
  const int64_t start = GetPosition();
  if (start < 0) return false;
  const size_t n = static_cast<size_t>(length);
  // window holds the bytes from the place of the current attempt on; reads append
  // one pattern length at a time, so it never holds more than two lengths.
  std::vector<uint8_t> window;
  window.reserve(2 * n);
  size_t begin = 0;  // the attempt's first byte in window
  size_t matched = 0;
  auto fail = [&]() {
    Seek(start, 0);
    return false;
  };
  while (matched < n) {
    if (begin + matched == window.size()) {
      window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(begin));
      begin = 0;
      const size_t had = window.size();
      window.resize(had + n);
      const int got = LockedRead(window.data() + had, length);
      if (got < 1) return fail();
      window.resize(had + static_cast<size_t>(got));
    }
    if ((mask[matched] & window[begin + matched]) == pattern[matched]) {
      ++matched;
      continue;
    }
    ++misses;
    ++begin;
    matched = 0;
    if (mostMisses > 0 && misses >= mostMisses) return fail();
  }
  // Back over the bytes read past the match and over the match itself.
  const int64_t unread = static_cast<int64_t>(window.size() - begin);
  return Seek(-unread, 1) >= 0;
}
