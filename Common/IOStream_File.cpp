/*
 * Puts IOStream over the platform FileHandle and hands out one shared locker per disk. An IOFile
 * opens through _Open, which closes any earlier handle, records the mode, path and display name,
 * maps the mode bits onto the handle's access and disposition in OpenHandle, and, when asked to
 * lock, takes the disk's locker from the process-wide manager. Failing handle calls report through
 * ReportError with the system's text and return -1, 0 or false. Clone and Reopen open the recorded
 * path again, so Close keeps path. Streams on one device share one locker, so their LockedRead and
 * LockedWrite calls run one at a time.
 */
#include "Common/IOStream_File.h"

#include <cerrno>
#include <climits>
#include <new>

#include "platform/Files.h"
#include "platform/Text.h"

// Made before the program starts, in this order, and destroyed in the reverse one:
// the manager deletes its lockers before the section they may fall back on goes.
IOStream_AccessLocker_NoLock NoLockAccessLocker;
namespace {
std::recursive_mutex gGlobalSection;
}
IOStream_AccessLocker GlobalAccessLocker(&gGlobalSection);
namespace {
DiskAccessLockerManager_Win32 gDiskAccessLockerManager;

const std::string kSourceFile = GetSourceFileName(__FILE__);

// Only the two access bits are looked at; a mode with neither gives an empty text.
const wchar_t* ModeText(uint32_t mode) {
  const bool read = (mode & iomode::kRead) != 0;
  const bool write = (mode & iomode::kWrite) != 0;
  if (read && write) return L"READ&WRITE";
  if (read) return L"READ";
  if (write) return L"WRITE";
  return L"";
}

const wchar_t* OriginText(int origin) {
  switch (origin) {
    case 0:
      return L"beginning";
    case 1:
      return L"current position";
    case 2:
      return L"end";
    default:
      return L"?";
  }
}

// "[" + the file-name part of the full path + "]"; the path itself when it has none.
std::wstring DisplayName(const std::string& path) {
  std::string full = path;
  MakeAbsolutePath(full);
  std::string_view part = FileNamePart(full);
  if (part.empty()) part = path;
  return L"[" + Utf8ToWide(part) + L"]";
}

}  // namespace

// Starts on GlobalAccessLocker, so a failed allocation of either the section or the locker leaves
// a working locker that just shares the global section.
DiskAccessLocker_Win32::DiskAccessLocker_Win32(uint64_t volume)
    : volume(volume), section(new (std::nothrow) std::recursive_mutex), locker(&GlobalAccessLocker) {
  if (section != nullptr) {
    locker = new (std::nothrow) IOStream_AccessLocker(section);
    if (locker == nullptr) locker = &GlobalAccessLocker;
  }
}

DiskAccessLocker_Win32::~DiskAccessLocker_Win32() {
  // GlobalAccessLocker is a global object and must not be deleted; delete on a null section does
  // nothing.
  if (locker != &GlobalAccessLocker) delete locker;
  delete section;
}

DiskAccessLockerManager_Win32::~DiskAccessLockerManager_Win32() {
  for (DiskAccessLocker_Win32* locker : lockers) delete locker;
  lockers.clear();
}

// The section is recursive, so a thread already holding GlobalAccessLocker can still look up a
// locker here.
IOStream_AccessLocker* DiskAccessLockerManager_Win32::GetLocker(ToolSystem*, const FileHandle& handle) {
  if (!handle.IsOpen()) return nullptr;
  // Opens happen on the main thread, but the list is cheap to keep safe anyway.
  std::lock_guard<std::recursive_mutex> guard(gGlobalSection);
  const uint64_t volume = handle.DeviceId();
  // One entry per device number: a second file on the same disk gets the same locker.
  for (DiskAccessLocker_Win32* locker : lockers)
    if (locker->volume == volume) return locker->locker;
  auto* made = new (std::nothrow) DiskAccessLocker_Win32(volume);
  // The fallback is not put in the list, so the next open on this disk tries to allocate again.
  if (made == nullptr) return &GlobalAccessLocker;
  lockers.push_back(made);
  return made->locker;
}

IOStream_AccessLocker* GetDiskAccessLocker(ToolSystem* tool, const FileHandle& handle) {
  return gDiskAccessLockerManager.GetLocker(tool, handle);
}

IOFile::IOFile(ToolSystem* tool) : IOStream(tool, nullptr, 0, 0) {}

IOFile::IOFile(ToolSystem* tool, const std::string& path, uint32_t mode, bool lock)
    : IOStream(tool, nullptr, mode, 0) {
  // Both constructors leave locker null; only a successful open with lock set gives the stream
  // one.
  _Open(path.c_str(), nullptr, mode, lock);
}

IOFile::IOFile(ToolSystem* tool, const wchar_t* path, uint32_t mode, bool lock) : IOStream(tool, nullptr, mode, 0) {
  _Open(nullptr, path, mode, lock);
}

IOFile::~IOFile() {
  // path is cleared after Close so the closing trace still names the file.
  Close();
  path.clear();
}

bool IOFile::OpenHandle(uint32_t openMode) {
  const bool read = (openMode & iomode::kRead) != 0;
  const bool write = (openMode & iomode::kWrite) != 0;
  // Write alone gives write access, both bits read and write, and anything else, also neither bit,
  // read access.
  const FileHandle::Access access = write && read ? FileHandle::Access::ReadWrite
                                    : write       ? FileHandle::Access::Write
                                                  : FileHandle::Access::Read;
  FileHandle::Disposition disposition;
  // The disposition is a number in bits 8 to 15, not a set of flags: kRead|kOpenExisting is 0x301,
  // masked to 0x300.
  switch (openMode & iomode::kDispositionMask) {
    case iomode::kCreateNew:
      disposition = FileHandle::Disposition::CreateNew;
      break;
    case iomode::kCreateAlways:
      disposition = FileHandle::Disposition::CreateAlways;
      break;
    case iomode::kOpenExisting:
      disposition = FileHandle::Disposition::OpenExisting;
      break;
    case iomode::kOpenAlways:
      disposition = FileHandle::Disposition::OpenAlways;
      break;
    case iomode::kTruncateExisting:
      // Truncation needs write access; a read-only truncating open is refused
      // rather than quietly opened.
      if (!write) {
        errno = EACCES;
        return false;
      }
      disposition = FileHandle::Disposition::TruncateExisting;
      break;
    default:
      // A mode with no disposition, such as kRead alone, lands here and is refused.
      errno = EINVAL;
      return false;
  }
  if (!handle.Open(path, access, disposition)) {
    // errno carries the reason to _Open, which hands it to ReportError.
    errno = handle.LastError();
    return false;
  }
  if ((openMode & iomode::kSequentialScan) != 0) handle.Advise(FileHandle::AccessHint::Sequential);
  if ((openMode & iomode::kRandomAccess) != 0) handle.Advise(FileHandle::AccessHint::Random);
  return true;
}

bool IOFile::_Open(const char* narrowName, const wchar_t* wideName, uint32_t openMode, bool lock) {
  // Closing first lets one IOFile be opened again; with no name at all the result is therefore
  // false.
  Close();
  // The system takes UTF-8 names, so a wide name is converted before anything else.
  std::string converted;
  if (narrowName == nullptr && wideName != nullptr) {
    converted = ToNarrow(wideName);
    narrowName = converted.c_str();
  }
  // The mode is recorded even when no name follows or the open fails.
  mode = openMode;
  if (narrowName == nullptr) {
    if (tool != nullptr)
      tool->Log(ToolSystem::kMaskDetail, kSourceFile.c_str(), "IOFile::_Open", __LINE__, ToolSystem::kTypeTrace,
                L"No file name given\n");
    return IsOpen();
  }
  path = narrowName;
  name = DisplayName(path);
  const std::wstring widePath = Utf8ToWide(path);
  if (tool != nullptr)
    tool->Log(ToolSystem::kMaskOpenClose, kSourceFile.c_str(), "IOFile::_Open", __LINE__, ToolSystem::kTypeTrace,
              L"Opening [%ls] (%ls mode)\n", widePath.c_str(), ModeText(mode));
  if (!OpenHandle(mode)) {
    // The %%ls is filled with the system text for errno left by OpenHandle.
    ReportError(tool, ToolSystem::kTypeError, errno, L"Error while opening %ls : %%ls\n", name.c_str());
  } else if (lock) {
    // The locker is taken only after the handle is open, because the lookup needs its device
    // number.
    locker = GetDiskAccessLocker(tool, handle);
    if (tool != nullptr)
      tool->Log(ToolSystem::kMaskDetail, kSourceFile.c_str(), "IOFile::_Open", __LINE__, ToolSystem::kTypeTrace,
                L"%ls's locker pointer : %08X\n", name.c_str(),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(locker)));
  }
  return IsOpen();
}

void IOFile::Close() {
  const std::wstring widePath = Utf8ToWide(path);
  if (tool != nullptr)
    tool->Log(ToolSystem::kMaskOpenClose, kSourceFile.c_str(), "IOFile::Close", __LINE__, ToolSystem::kTypeTrace,
              L"Closing [%ls]\n", widePath.c_str());
  // The trace above is written even when nothing is open.
  if (handle.IsOpen()) {
    handle.Close();
  } else if (tool != nullptr) {
    tool->Log(ToolSystem::kMaskDetail, kSourceFile.c_str(), "IOFile::Close", __LINE__, ToolSystem::kTypeTrace,
              L"[%ls] is already closed.\n", widePath.c_str());
  }
}

int IOFile::Read(void* buffer, int count) {
  // A negative count is refused before the handle is touched and reported as EINVAL.
  const int64_t got = count < 0 ? -1 : handle.Read(buffer, static_cast<size_t>(count));
  if (got < 0) {
    ReportError(tool, ToolSystem::kTypeError, count < 0 ? EINVAL : handle.LastError(),
                L"Error while reading %ld bytes from %ls : %%ls\n", static_cast<int32_t>(count), name.c_str());
    return -1;
  }
  return static_cast<int>(got);
}

int IOFile::Write(const void* buffer, int count) {
  int64_t put = count < 0 ? -1 : handle.Write(buffer, static_cast<size_t>(count));
  // With kWriteThrough each write is flushed, and a failed flush counts as a failed write even
  // though the bytes were handed over.
  if (put >= 0 && (mode & iomode::kWriteThrough) != 0 && !handle.Flush()) put = -1;
  if (put < 0) {
    // The report is made only while the low byte of flags is zero; the result is 0 in both cases,
    // not -1.
    if ((flags & 0xFF) == 0)
      ReportError(tool, ToolSystem::kTypeError, count < 0 ? EINVAL : handle.LastError(),
                  L"Error while writing %ld bytes to %ls : %%ls\n", static_cast<int32_t>(count), name.c_str());
    return 0;
  }
  return static_cast<int>(put);
}

int64_t IOFile::Seek(int64_t offset, int origin) {
  int64_t at = -1;
  // Origins 0, 1 and 2 map to the beginning, the current position and the end; any other value
  // gives -1 and an EINVAL report.
  if (origin >= 0 && origin <= 2) {
    const auto from = origin == 0 ? FileHandle::Origin::Begin
                      : origin == 1 ? FileHandle::Origin::Current
                                    : FileHandle::Origin::End;
    at = handle.Seek(offset, from);
  }
  if (at < 0)
    ReportError(tool, ToolSystem::kTypeError, origin >= 0 && origin <= 2 ? handle.LastError() : EINVAL,
                L"Error while seeking in %ls (offset: %lld, from %ls) : %%ls\n", name.c_str(),
                static_cast<long long>(offset), OriginText(origin));
  return at;
}

int64_t IOFile::ZerosEnd() const {
  const int64_t from = handle.Position();
  const int64_t size = handle.Size();
  if (from < 0 || size < 0) return -1;
  // At or past the end there are no zeros to skip: position 100 in an 80-byte file returns 100.
  if (from >= size) return from;
  return handle.SkipZeros(from, size);
}

int64_t IOFile::GetPosition() {
  const int64_t at = handle.Position();
  // The handle gives no error code here, so EBADF is reported.
  if (at < 0) ReportError(tool, ToolSystem::kTypeError, EBADF, L"Error while getting position in %ls : %%ls\n", name.c_str());
  return at;
}

int64_t IOFile::GetSize() {
  const int64_t size = handle.Size();
  if (size < 0)
    ReportError(tool, ToolSystem::kTypeError, handle.LastError(), L"Error while getting size of %ls : %%ls\n",
                name.c_str());
  return size;
}

bool IOFile::SetEOF() {
  if (handle.SetEndOfFile()) return true;
  ReportError(tool, ToolSystem::kTypeError, handle.LastError(), L"Error while setting end of file for %ls : %%ls\n",
              name.c_str());
  return false;
}

IOStream* IOFile::Clone(uint32_t cloneMode, bool lock) {
  // A mode of 0 reuses this stream's mode; the clone opens the path on its own handle.
  auto* clone = new IOFile(tool, path, cloneMode != 0 ? cloneMode : mode, lock);
  if (!clone->IsOpen()) {
    delete clone;
    return nullptr;
  }
  const int64_t at = handle.Position();
  // The clone starts where this stream is; at position 0 no seek is needed.
  if (at > 0) clone->Seek(at, 0);
  return clone;
}

bool IOFile::Reopen(uint32_t newMode) {
  if (!IsOpen()) return false;
  // The same mode keeps the open handle as it is.
  if (newMode == mode) return true;
  // _Open assigns its name to path, so the name is taken from a copy and not from path itself; the
  // lock state carries over through locker being set.
  const std::string same = path;
  return _Open(same.c_str(), nullptr, newMode, locker != nullptr);
}
