/*
 * Hashes an open file from its start and stores each digest's text, lower case, in HashResults.
 * HashFile reads and hashes chunk by chunk on the calling thread, while HashFileThreaded has one
 * thread read into the shared ring and two threads hash the same slots, each for its share of the
 * selected types. ChunkSchedule gives every loop the same chunk count and lengths, so no length
 * passes between threads. Slots move from ClaimWriteBuffer to TakeReadBuffer through the two fill
 * counters, and the reader's one extra claim releases the last slot. After joining, the ring is
 * put back at rest for the next file.
 */
#include "hash/FileHash.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "hash/DigestSet.h"
#include "hash/DigestTable.h"
#include "hash/FileHashTesting.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Runtime.h"
#include "platform/Text.h"
#include "platform/WorkerThreads.h"

namespace file_hash_testing {
std::atomic<int> failThreadStart{0};
}

namespace {

// The one chunk schedule that the reader, both hashing threads and HashFile share.
struct ChunkSchedule {
  uint64_t size;
  uint64_t bufferSize;
  // Count rounds up: 2,500,000 bytes in 1,048,576-byte buffers are 3 chunks, the last of 402,848
  // bytes; a size of 0 is no chunks.
  uint64_t Count() const { return (size + bufferSize - 1) / bufferSize; }
  int32_t Length(uint64_t index) const {
    const uint64_t before = index * bufferSize;
    return static_cast<int32_t>(size - before < bufferSize ? size - before : bufferSize);
  }
};

struct HashThreadParams {
  ReadBufferRing* ring = nullptr;
  std::FILE* file = nullptr;
  uint64_t size = 0;
  DigestSet* progressSet = nullptr;
  DigestSet* hashSet = nullptr;
  int32_t flags = 0;
  // A thread could not be started: the ones already running leave their waits.
  std::atomic<bool> abandon{false};
  // A chunk came up short: the slots after it hold no file data and are not hashed.
  std::atomic<bool> readFailed{false};
};

// Keeps the tick of the previous progress line and prints the next one.
struct ProgressClock {
  uint32_t start;
  uint32_t previous;
};

// A megabyte here is 1,048,576 bytes: 2,097,152 bytes in 500 ms give 4.00 MB/s.
double MegabytesPerSecond(uint64_t bytes, uint32_t milliseconds) {
  // A line within the same millisecond as the previous one counts one millisecond.
  if (milliseconds == 0) milliseconds = 1;
  return static_cast<double>(bytes) * 1000.0 / milliseconds / 1048576.0;
}

// Prints the rate since the previous line and the rate since the start; the percentage never
// divides by zero, since lines print only for chunks, and chunks need a size above 0.
void PrintProgressLine(int32_t flags, uint64_t done, uint64_t size, uint64_t recentBytes, ProgressClock& clock) {
  const uint32_t now = TickCount32();
  ConsolePrintf("%cH  %05.2f%%  @ %6.2f MB/s  / %6.2f MB/s", (flags & ProgressNewline) ? '\n' : '\r',
                static_cast<double>(done) * 100.0 / static_cast<double>(size),
                MegabytesPerSecond(recentBytes, now - clock.previous), MegabytesPerSecond(done, now - clock.start));
  ConsoleFlush();
  clock.previous = now;
}

// Prints even under NoProgress; the \r form blanks the progress line with spaces and returns to
// its start.
void PrintClosingLine(int32_t flags) {
  if (flags & ProgressNewline)
    ConsoleWrite("\n");
  else
    ConsoleWrite("\r                                          \r");
  ConsoleFlush();
}

// Keeps at most fieldSize - 1 characters and always ends with NUL; a 32-character text fills a
// 33-byte field.
void CopyField(char* field, size_t fieldSize, std::string_view text) {
  const size_t length = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

// A null set stores nothing; the local array has room for six types, one per DigestType bit.
void StoreSetResults(HashResults& results, DigestSet* set) {
  if (set == nullptr) return;
  int32_t types[6];
  const size_t count = set->digests.size();
  for (size_t i = 0; i < count; ++i) types[i] = set->digests[i]->Type();
  for (size_t i = 0; i < count; ++i) StoreHashResult(results, set, types[i]);
}

// Every index back to slot 0, both fills empty and running 1, the state ClaimWriteBuffer needs
// before it hands out slots.
void PutRingAtRest(ReadBufferRing& ring) {
  ring.writeIndex = ring.progressReadIndex = ring.hashReadIndex = 0;
  ring.progressFill = 0;
  ring.hashFill = 0;
  ring.running = 1;
}

// Waits until the reader has claimed the slot after this thread's next one, then takes
// it. False when the file's threads are being abandoned.
unsigned char* TakeReadBuffer(HashThreadParams& params, std::atomic<int32_t>& fill, int32_t& readIndex) {
  ReadBufferRing& ring = *params.ring;
  // A fill counts slots claimed but not yet taken, the one being read among them; from 2 up the
  // slot at readIndex is whole, since the reader claims the next slot only after its read returns.
  while (fill.load() < 2) {
    if (params.abandon.load()) return nullptr;
    SleepMs(1);
  }
  {
    std::lock_guard<std::mutex> guard(ring.lock);
    fill.fetch_sub(1);
  }
  unsigned char* slot = ring.memory.get() + static_cast<size_t>(readIndex) * static_cast<size_t>(ring.bufferSize);
  readIndex = (readIndex + 1) % ring.bufferCount;
  return slot;
}

int ReadThreadProc(HashThreadParams* params) {
  ReadBufferRing& ring = *params->ring;
  const ChunkSchedule chunks{params->size, static_cast<uint64_t>(ring.bufferSize)};
  std::rewind(params->file);
  for (uint64_t i = 0; i < chunks.Count(); ++i) {
    unsigned char* slot = ClaimWriteBuffer(ring);
    if (slot == nullptr) return 0;
    // After a short read the reader still claims every scheduled slot without reading, so both
    // hashing threads reach the end of their loops, skipping the hash.
    if (params->readFailed.load()) continue;
    const size_t length = static_cast<size_t>(chunks.Length(i));
    if (ReadOpenFile(params->file, slot, length) != length) params->readFailed = true;
  }
  // The claim of one more slot is what hands the last real one to the hashing threads.
  ClaimWriteBuffer(ring);
  ring.running = 0;
  return 0;
}

int ProgressHashThreadProc(HashThreadParams* params) {
  ReadBufferRing& ring = *params->ring;
  const ChunkSchedule chunks{params->size, static_cast<uint64_t>(ring.bufferSize)};
  ProgressClock clock{TickCount32(), 0};
  clock.previous = clock.start;
  uint64_t done = 0;
  for (uint64_t i = 0; i < chunks.Count(); ++i) {
    const unsigned char* slot = TakeReadBuffer(*params, ring.progressFill, ring.progressReadIndex);
    if (slot == nullptr) return 0;
    const int32_t length = chunks.Length(i);
    if (!params->readFailed.load()) UpdateDigestSet(params->progressSet, slot, length);
    done += static_cast<uint64_t>(length);
    // One line per two chunks, so the speed since the last line covers two of them.
    if ((i + 1) % 2 == 0 && !(params->flags & NoProgress))
      PrintProgressLine(params->flags, done, params->size, 2 * static_cast<uint64_t>(length), clock);
  }
  PrintClosingLine(params->flags);
  return 0;
}

int HashThreadProc(HashThreadParams* params) {
  ReadBufferRing& ring = *params->ring;
  const ChunkSchedule chunks{params->size, static_cast<uint64_t>(ring.bufferSize)};
  for (uint64_t i = 0; i < chunks.Count(); ++i) {
    const unsigned char* slot = TakeReadBuffer(*params, ring.hashFill, ring.hashReadIndex);
    if (slot == nullptr) return 0;
    // With a null hashSet the thread still takes every slot, since ClaimWriteBuffer waits on
    // hashFill too.
    if (params->hashSet != nullptr && !params->readFailed.load())
      UpdateDigestSet(params->hashSet, slot, chunks.Length(i));
  }
  return 0;
}

// A thread that cannot start makes std::thread throw system_error, which becomes false like the
// test seam's match.
bool StartThread(std::thread& thread, int (*body)(HashThreadParams*), HashThreadParams* params, int ordinal) {
  if (file_hash_testing::failThreadStart.load() == ordinal) return false;
  try {
    thread = std::thread(body, params);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

void InitReadBufferRing(ReadBufferRing& ring) {
  // Null when the block cannot be had; hashing then says so.
  ring.memory.reset(new (std::nothrow)
                        unsigned char[static_cast<size_t>(ring.bufferCount) * static_cast<size_t>(ring.bufferSize)]);
  PutRingAtRest(ring);
}

void FreeReadBufferRing(ReadBufferRing& ring) {
  ring.memory.reset();
}

void ClearHashResults(HashResults& r) {
  r.ed2k[0] = r.ed2k_alt[0] = r.crc[0] = r.sha1[0] = r.md5[0] = r.tth[0] = r.aich[0] = 0;
}

unsigned char* ClaimWriteBuffer(ReadBufferRing& ring) {
  if (ring.running.load() == 0) return nullptr;
  // A claim waits while either fill exceeds bufferCount - 2, so at most bufferCount - 1 slots are
  // pending and the slot a hashing thread took and still hashes is never rewritten; with 8 slots,
  // a fill of 7 holds the reader back.
  while (ring.bufferCount - ring.progressFill.load() < 2 || ring.bufferCount - ring.hashFill.load() < 2) {
    if (ring.running.load() == 0) return nullptr;
    SleepMs(1);
  }
  {
    std::lock_guard<std::mutex> guard(ring.lock);
    ring.progressFill.fetch_add(1);
    ring.hashFill.fetch_add(1);
  }
  unsigned char* slot = ring.memory.get() + static_cast<size_t>(ring.writeIndex) * static_cast<size_t>(ring.bufferSize);
  ring.writeIndex = (ring.writeIndex + 1) % ring.bufferCount;
  return slot;
}

void StoreHashResult(HashResults& results, DigestSet* set, int32_t type) {
  char text[128];
  const int32_t length = GetDigestResult(set, type, text, sizeof text);
  if (length < 0) return;
  text[length] = 0;
  for (int32_t i = 0; i < length; ++i) text[i] = AsciiLower(text[i]);
  const std::string_view value(text, static_cast<size_t>(length));
  const DigestDescriptor* row = FindDigest(type);
  if (row == nullptr) return;
  if (type == ED2K) {
    // The two variants' texts one after the other.
    CopyField(results.ed2k, sizeof results.ed2k, value.substr(0, 32));
    // The start is clamped because substr throws for a start past the end; a text of 32 characters
    // or fewer leaves ed2k_alt empty.
    CopyField(results.ed2k_alt, sizeof results.ed2k_alt, value.substr(value.size() < 32 ? value.size() : 32, 32));
    return;
  }
  CopyField(DigestTextField(results, *row), row->textSize, value);
}

bool HashFile(HashResults& results, int32_t flags, std::FILE* file, uint64_t size, int32_t bufferSize) {
  // A bufferSize of 0 or less allocates nothing and fails the same way.
  const std::unique_ptr<unsigned char[]> buffer(
      bufferSize > 0 ? new (std::nothrow) unsigned char[static_cast<size_t>(bufferSize)] : nullptr);
  if (buffer == nullptr) {
    ConsoleWrite("FAILED TO ALLOCATE READ BUFFER\n");
    return false;
  }
  const DigestSetHandle set(CreateDigestSet(flags & kDigestTypeMask, size));
  ProgressClock clock{TickCount32(), 0};
  clock.previous = clock.start;
  const ChunkSchedule chunks{size, static_cast<uint64_t>(bufferSize)};
  bool readFailed = false;
  uint64_t done = 0;
  std::rewind(file);
  for (uint64_t i = 0; i < chunks.Count(); ++i) {
    const int32_t length = chunks.Length(i);
    // A short read ends the loop; the closing line still prints, then the read-failure line
    // instead of any text.
    if (ReadOpenFile(file, buffer.get(), static_cast<size_t>(length)) != static_cast<size_t>(length)) {
      readFailed = true;
      break;
    }
    UpdateDigestSet(set.get(), buffer.get(), length);
    done += static_cast<uint64_t>(length);
    if (!(flags & NoProgress)) PrintProgressLine(flags, done, size, static_cast<uint64_t>(length), clock);
  }
  PrintClosingLine(flags);
  if (readFailed)
    ConsoleWrite(kReadFailedLine);
  else
    StoreSetResults(results, set.get());
  return !readFailed;
}

bool HashFileThreaded(HashResults& results, int32_t flags, std::FILE* file, uint64_t size, ReadBufferRing& ring) {
  int32_t selected[std::size(kThreadSplitOrder)];
  int32_t count = 0;
  for (DigestIndex index : kThreadSplitOrder)
    if (flags & kDigests[index].type) selected[count++] = kDigests[index].type;
  if (count == 0) {
    ConsoleWrite("No hash alg selected.\n");
    return false;
  }
  if (ring.bufferCount < 3) {
    // The hand-off needs a slot being read, one being hashed and one claimed ahead.
    return HashFile(results, flags, file, size, ring.bufferSize);
  }
  if (ring.memory == nullptr) {
    ConsoleWrite("FAILED TO ALLOCATE READ BUFFER\n");
    return false;
  }
  int32_t hashBits = 0, progressBits = 0;
  // The first count / 2 gathered types go to hashBits: for TTH, SHA and MD5 the list is TTH, MD5,
  // SHA, so the plain hashing thread gets TTH and the progress thread MD5 and SHA.
  for (int32_t i = 0; i < count; ++i) (i < count / 2 ? hashBits : progressBits) |= selected[i];

  HashThreadParams params;
  params.ring = &ring;
  params.file = file;
  params.size = size;
  const DigestSetHandle progressSet(CreateDigestSet(progressBits, size));
  const DigestSetHandle hashSet(CreateDigestSet(hashBits, size));
  params.progressSet = progressSet.get();
  params.hashSet = hashSet.get();
  params.flags = flags;

  const WorkerThreadMark marks[3];  // outlive the threads, which are joined below
  std::thread threads[3];
  int (*const bodies[3])(HashThreadParams*) = {ReadThreadProc, ProgressHashThreadProc, HashThreadProc};
  int started = 0;
  while (started < 3 && StartThread(threads[started], bodies[started], &params, started + 1)) ++started;
  if (started < 3) {
    // Stop what runs: the reader leaves its claim, the hashing threads their waits.
    params.abandon = true;
    ring.running = 0;
  }
  for (int i = 0; i < started; ++i) threads[i].join();
  // Runs after the joins, even after a failure, so no thread touches the indices and running is 1
  // again for the next file.
  PutRingAtRest(ring);

  bool stored = false;
  // Texts are stored only when all three threads ran and every chunk was read; the two sets hold
  // disjoint types, so their store order does not matter.
  if (started < 3) {
    ConsoleWrite(started == 0 ? "FAILED TO CREATE READ THREAD\n" : "FAILED TO CREATE HASH THREAD\n");
  } else if (params.readFailed.load()) {
    ConsoleWrite(kReadFailedLine);
  } else {
    StoreSetResults(results, params.progressSet);
    StoreSetResults(results, params.hashSet);
    stored = true;
  }
  return stored;
}
