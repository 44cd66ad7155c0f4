// Hashes one file with all six algorithms through either driver and prints the
// texts in the order of rhash --printf='%c %e %m %h %t %a\n', so the script can both
// time the run and check its result.
//   hash_bench FILE BUFFERS KIB
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hash/FileHash.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("usage: %s FILE BUFFERS KIB\n", argv[0]);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) {
    std::printf("cannot open %s\n", argv[1]);
    return 1;
  }
  const uint64_t size = static_cast<uint64_t>(ftello(file));
  const int32_t buffers = std::atoi(argv[2]);
  const int32_t bufferSize = std::atoi(argv[3]) * 1024;
  const int32_t flags = 0x3f | 0x2000;
  HashResults results;
  ClearHashResults(results);
  if (buffers <= 2) {
    HashFile(results, flags, file, size, bufferSize);
  } else {
    ReadBufferRing ring;
    ring.bufferCount = buffers;
    ring.bufferSize = bufferSize;
    InitReadBufferRing(ring);
    HashFileThreaded(results, flags, file, size, ring);
    FreeReadBufferRing(ring);
  }
  std::fclose(file);
  std::printf("%s %s %s %s %s %s\n", results.crc, results.ed2k, results.md5, results.sha1, results.tth,
              results.aich);
  return 0;
}
