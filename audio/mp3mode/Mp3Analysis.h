#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The mp3 mode's own look at a file: its frames walked and described on the console,
// and the SHA-1 of its audio without the tags.

// Byte ranges to leave out of the audio hash, in ascending order of offset.
struct TagRanges {
  std::vector<int64_t> offsets;
  std::vector<int64_t> sizes;
  // Before the first range with a greater offset, else at the end.
  void Insert(int64_t offset, int64_t size);
};

// Walks the file frame by frame, printing its tags, VBR header, frame anomalies and
// totals. The duration in hundredths of a second (whole seconds), 0 when no first
// frame was found. Throws CMPAException when the file cannot be opened or holds no
// frame; CMPAException::IsAccessError tells a file that could not be opened or read.
int32_t AnalyzeMp3File(const std::string& path, TagRanges& ranges);

// What HashMp3Audio gives for a file that could not be read: its ranges or its audio
// are not known whole, so neither is its hash.
inline constexpr int64_t kMp3ReadError = -1;

// The SHA-1 of everything but the tag ranges, read from the start of the open file:
// the number of bytes hashed, 0 when the file could not be analysed (no frame, or no
// byte outside the tags), kMp3ReadError after the "READ ERROR" line when the file could
// not be looked at whole: the frame walk could not open or read it, or the hash could
// not seek in it, read it or set up its digest. The lower-case hex text goes into `sha1`
// (at least 41 bytes), the duration into `duration` (hundredths of a second).
int64_t HashMp3Audio(const std::string& path, std::FILE* file, int64_t fileSize, char* sha1, int32_t& duration);
