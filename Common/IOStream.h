#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "Common/ToolSystem.h"

// Serialises the locked reads and writes of every stream on one disk. The section
// belongs to whoever made the locker; it admits the thread that holds it again.
class IOStream_AccessLocker {
 public:
  explicit IOStream_AccessLocker(std::recursive_mutex* section) : section_(section) {}
  virtual ~IOStream_AccessLocker() = default;
  IOStream_AccessLocker(const IOStream_AccessLocker&) = delete;
  IOStream_AccessLocker& operator=(const IOStream_AccessLocker&) = delete;

  virtual void Lock() { section_->lock(); }
  virtual void Unlock() { section_->unlock(); }

 private:
  std::recursive_mutex* section_;
};

class IOStream_AccessLocker_NoLock final : public IOStream_AccessLocker {
 public:
  IOStream_AccessLocker_NoLock() : IOStream_AccessLocker(nullptr) {}
  void Lock() override {}
  void Unlock() override {}
};

// Open-mode bits of a stream.
namespace iomode {
inline constexpr uint32_t kRead = 0x1;
inline constexpr uint32_t kWrite = 0x2;
inline constexpr uint32_t kDenyRead = 0x10;
inline constexpr uint32_t kDenyWrite = 0x20;
inline constexpr uint32_t kDispositionMask = 0xFF00;
inline constexpr uint32_t kCreateNew = 0x100;
inline constexpr uint32_t kCreateAlways = 0x200;
inline constexpr uint32_t kOpenExisting = 0x300;
inline constexpr uint32_t kOpenAlways = 0x400;
inline constexpr uint32_t kTruncateExisting = 0x500;
inline constexpr uint32_t kSequentialScan = 0x10000;
inline constexpr uint32_t kRandomAccess = 0x20000;
inline constexpr uint32_t kNoBuffering = 0x40000;
inline constexpr uint32_t kWriteThrough = 0x80000;
}  // namespace iomode

// A byte stream. Failures are results (-1, 0 or false) and reports to the tool;
// nothing throws out of a stream of ours.
class IOStream {
 public:
  IOStream(ToolSystem* tool, IOStream_AccessLocker* locker, uint32_t mode, uint32_t flags);
  virtual ~IOStream();
  IOStream(const IOStream&) = delete;
  IOStream& operator=(const IOStream&) = delete;

  virtual int Read(void* buffer, int count) = 0;
  virtual int Write(const void* buffer, int count) = 0;
  virtual std::wstring GetName() const { return name; }
  virtual IOStream* Clone(uint32_t mode, bool lock) = 0;
  virtual IOStream* Duplicate() { return Clone(mode, locker != nullptr); }
  virtual bool IsOpen() const { return false; }
  virtual void Close() {}
  virtual bool SetEOF() = 0;
  virtual bool Reopen(uint32_t mode) = 0;
  virtual int64_t GetPosition() = 0;
  virtual int64_t GetSize() = 0;
  virtual int LockedRead(void* buffer, int count);
  virtual int LockedWrite(const void* buffer, int count);
  // origin: 0 the beginning, 1 the current position, 2 the end.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  // Finds the next place from the position on where (mask[i] & byte[i]) == pattern[i]
  // for all `length` bytes, and leaves the position at its first byte. A mostMisses
  // above 0 gives up after that many failed starts. On failure the position is
  // restored. misses counts the failed starts.
  virtual bool SearchPattern(const uint8_t* pattern, const uint8_t* mask, int16_t length, int mostMisses,
                             int& misses);

  uint32_t GetMode() const { return mode; }
  IOStream_AccessLocker* GetLocker() const { return locker; }

 protected:
  ToolSystem* tool;
  std::wstring name;
  uint32_t mode;
  uint32_t flags;
  IOStream_AccessLocker* locker;
};
