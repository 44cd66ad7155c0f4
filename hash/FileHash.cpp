#include "hash/FileHash.h"

#include <cstdlib>

// The hashing engine is not built yet: the ring is allocated and freed for real,
// the drivers leave every text empty so nothing wrong is reported as a hash.

void InitReadBufferRing(ReadBufferRing& ring) {
  ring.memory = static_cast<unsigned char*>(
      std::malloc(static_cast<size_t>(ring.bufferCount) * static_cast<size_t>(ring.bufferSize)));
  ring.writeIndex = ring.progressReadIndex = ring.hashReadIndex = 0;
  ring.progressFill = 0;
  ring.hashFill = 0;
  ring.running = 1;
}

void FreeReadBufferRing(ReadBufferRing& ring) {
  if (ring.memory == nullptr) return;
  std::free(ring.memory);
  ring.memory = nullptr;
}

void ClearHashResults(HashResults& r) {
  r.ed2k[0] = r.ed2k_alt[0] = r.crc[0] = r.sha1[0] = r.md5[0] = r.tth[0] = r.aich[0] = 0;
}

void HashFile(HashResults&, int32_t, std::FILE*, uint64_t, int32_t) {}
void HashFileThreaded(HashResults&, int32_t, std::FILE*, uint64_t, ReadBufferRing&) {}
