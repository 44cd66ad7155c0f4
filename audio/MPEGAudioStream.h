#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

// A read-only MPEG audio file with a byte window, so that byte-by-byte searches cost
// no system call per probe. Offsets are unsigned 32-bit from the start of the file.
// Failures throw CMPAException with the file name and the system's error.
class CMPEGAudioStream {
 public:
  enum SeekMethod { FromBegin = 0, FromCurrent = 1, FromEnd = 2 };

  // Without `handle` the stream opens the file itself (read only, existing file)
  // and owns it; with one it reads that open file and leaves it open. A `size` of 0
  // receives the file size (files past 4 GiB count as 4 GiB - 1 bytes).
  CMPEGAudioStream(const std::string& fileName, uint32_t& size, FileHandle* handle = nullptr);
  ~CMPEGAudioStream();
  CMPEGAudioStream(const CMPEGAudioStream&) = delete;
  CMPEGAudioStream& operator=(const CMPEGAudioStream&) = delete;

  void Seek(int64_t offset, SeekMethod method);
  // Reads up to `count` bytes at `offset`; fewer at the end of the file. A read that
  // fails, also after some bytes, throws ErrReadFile.
  uint32_t Read(void* buffer, uint32_t offset, uint32_t count);
  // Whether a read has failed since the stream was made. The searches take a failed
  // read for "no frame" or "no tag" and go on; this tells their caller that they
  // could not look.
  bool ReadFailed() const { return readError_ >= 0; }
  // Throws ErrReadFile, with the error of the first failed read, when there was one.
  void ThrowIfReadFailed() const;
  uint32_t GetSize() const;

  // Reloads the window at `offset` (or ending at offset + count with `reverse`).
  void FillWindow(uint32_t offset, uint32_t count, bool reverse);
  // `count` bytes at `offset`, through the window; with `advance` the offset moves
  // past them. Bytes past the end of the file read as zero.
  const uint8_t* GetBytes(uint32_t count, uint32_t& offset, bool advance, bool reverse = false);
  // A value of `count` (1 to 4) bytes.
  uint32_t ReadLittleEndian(uint32_t count, uint32_t& offset, bool advance = true);
  uint32_t ReadBigEndian(uint32_t count, uint32_t& offset, bool advance = true);

  void Close();
  const std::string& GetFileName() const { return fileName_; }

 private:
  [[noreturn]] void ThrowSystem(int code, const char* function, int error) const;

  FileHandle ownFile_;
  FileHandle* file_ = nullptr;
  std::string fileName_;
  std::vector<uint8_t> window_;
  uint32_t windowOffset_ = 0;
  uint32_t windowSize_ = 0;  // bytes last read into the window
  int readError_ = -1;       // errno of the first failed read, -1 while none failed
};
