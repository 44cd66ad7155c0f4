#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "hash/DigestType.h"
#include "hash/HashResults.h"

// The progress bits of the flag word that hashing reads beside the DigestType bits;
// they are the same bits in the driver's output flags.
inline constexpr int32_t ProgressNewline = 0x1000;  // progress lines end with \n, not \r
inline constexpr int32_t NoProgress = 0x2000;       // no progress lines at all

// The read ring of threaded hashing: one reader fills slots, two hashing threads
// each walk all of them. Lives in Settings for the whole run.
struct ReadBufferRing {
  int32_t bufferCount = 8;
  int32_t bufferSize = 1048576;
  int32_t writeIndex = 0;
  int32_t progressReadIndex = 0;
  int32_t hashReadIndex = 0;
  std::atomic<int32_t> progressFill{0};
  std::atomic<int32_t> hashFill{0};
  std::atomic<int32_t> running{0};
  std::unique_ptr<unsigned char[]> memory;
  std::mutex lock;  // guards the two fill counters
};

// Allocates bufferCount x bufferSize bytes and puts the ring at rest.
void InitReadBufferRing(ReadBufferRing& ring);
// Frees the memory when it exists; safe on a ring that was never allocated.
void FreeReadBufferRing(ReadBufferRing& ring);

void ClearHashResults(HashResults& results);

// The read thread's claim of the next slot: waits (1 ms sleeps) until each hashing
// thread has two free slots, counts the slot as filled for both, and returns it.
// Null once running is 0.
unsigned char* ClaimWriteBuffer(ReadBufferRing& ring);

struct DigestSet;
// Takes one digest's text from the set and stores it lower case in its field; a
// failed digest leaves the field empty.
void StoreHashResult(HashResults& results, DigestSet* set, int32_t type);

// What a hashing that could not read its file whole prints, and stores no text.
inline constexpr char kReadFailedLine[] = "READ ERROR: the file could not be read whole, no hash stored\n";

// Hashes `file` from offset 0 to `size` on the calling thread with one buffer.
// True when the texts were stored; false when the file could not be hashed whole
// (the reason is printed and no text is stored).
bool HashFile(HashResults& results, int32_t flags, std::FILE* file, uint64_t size, int32_t bufferSize);
// The same through the ring with a read thread and two hashing threads; needs a ring
// of at least three buffers (with fewer it hashes as HashFile does).
// A file that cannot be read whole (it shrank, or a read error) stores no text.
// The result is HashFile's.
bool HashFileThreaded(HashResults& results, int32_t flags, std::FILE* file, uint64_t size, ReadBufferRing& ring);
