#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Common/IOStream.h"
#include "platform/FileHandle.h"

// A file as a stream, over the program's one file class. Names are UTF-8 paths; a
// wide name is converted first. The share bits have no meaning on this system:
// others may always read and write.
class IOFile : public IOStream {
 public:
  explicit IOFile(ToolSystem* tool);
  IOFile(ToolSystem* tool, const std::string& path, uint32_t mode, bool lock);
  IOFile(ToolSystem* tool, const wchar_t* path, uint32_t mode, bool lock);
  ~IOFile() override;

  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;
  IOStream* Clone(uint32_t mode, bool lock) override;
  bool IsOpen() const override { return handle.IsOpen(); }
  void Close() override;
  bool SetEOF() override;
  bool Reopen(uint32_t mode) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  int64_t Seek(int64_t offset, int origin) override;
  // Where the zero bytes that start at the position end: the first byte that is not
  // zero, or the end of the file, found at memory speed and over holes without reading
  // them. The position stays as it is; -1 when the stream is not open.
  int64_t ZerosEnd() const;
  // Where the data at the position ends: the next hole of a sparse file or the end of
  // the file; INT64_MAX where the system cannot tell, -1 when the stream is not open.
  int64_t DataEnd() const { return handle.NextHole(handle.Position()); }
  // Where the hole at the position ends: the next data of a sparse file, or the end of
  // the file where the hole runs to it; the position itself where it holds data or the
  // system cannot tell, -1 when the stream is not open.
  int64_t HoleEnd() const { return handle.NextData(handle.Position()); }

  bool Open(const std::string& path, uint32_t mode, bool lock) { return _Open(path.c_str(), nullptr, mode, lock); }
  bool Open(const wchar_t* path, uint32_t mode, bool lock) { return _Open(nullptr, path, mode, lock); }
  virtual bool _Open(const char* narrowName, const wchar_t* wideName, uint32_t mode, bool lock);

 private:
  bool OpenHandle(uint32_t mode);

  FileHandle handle;
  std::string path;  // as given to the last open, byte for byte
};

// The locker of one disk, made on the first open of a file there.
class DiskAccessLocker_Win32 {
 public:
  explicit DiskAccessLocker_Win32(uint64_t volume);
  virtual ~DiskAccessLocker_Win32();
  DiskAccessLocker_Win32(const DiskAccessLocker_Win32&) = delete;
  DiskAccessLocker_Win32& operator=(const DiskAccessLocker_Win32&) = delete;

  uint64_t volume;  // the device number of the disk
  std::recursive_mutex* section;
  IOStream_AccessLocker* locker;  // owned unless it is GlobalAccessLocker
};

// The process-wide list of disk lockers; they live until the process ends.
class DiskAccessLockerManager_Win32 {
 public:
  DiskAccessLockerManager_Win32() = default;
  virtual ~DiskAccessLockerManager_Win32();
  DiskAccessLockerManager_Win32(const DiskAccessLockerManager_Win32&) = delete;
  DiskAccessLockerManager_Win32& operator=(const DiskAccessLockerManager_Win32&) = delete;

  IOStream_AccessLocker* GetLocker(ToolSystem* tool, const FileHandle& handle);

 private:
  std::vector<DiskAccessLocker_Win32*> lockers;
};

extern IOStream_AccessLocker_NoLock NoLockAccessLocker;
extern IOStream_AccessLocker GlobalAccessLocker;

// The locker of the disk that holds the open file; null for a closed handle.
IOStream_AccessLocker* GetDiskAccessLocker(ToolSystem* tool, const FileHandle& handle);
