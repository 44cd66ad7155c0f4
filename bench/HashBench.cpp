// The hashing engine for bench/run-bench.sh, which times it and checks its texts
// against rhash's.
//   hash_bench [SHA1] FILE BUFFERS KIB
//     all six digests of FILE through HashFile (BUFFERS 1 or 2) or HashFileThreaded,
//     the texts in the order of rhash --printf='%c %e %m %h %t %a\n'
//   hash_bench [SHA1] --speed NAME[+NAME...] [MIB]
//     one digest's speed (crc32, ed2k, md5, sha1, tth, aich: rhash's option names) in
//     memory on this thread, in MiB/s as rhash -B gives it: one digest of MIB (default
//     256) MiB, the same 1 MiB of random bytes fed again and again through the digest set;
//     with several names joined by '+', one set of them all (as a hashing thread feeds
//     its set), in MiB/s of input
//   hash_bench [SHA1] --two-states [MIB]
//     the same for the SHA-1 of two hashes fed the same bytes through
//     CSHA::UpdateTogether, each block compressed once into both: MiB/s of input
//   hash_bench --sha1-paths
//     the SHA-1 paths this CPU runs, the one it uses first
// SHA1 picks the SHA-1 path of the whole run:
//   --sha1-portable    the SHA extensions switched off: the path a CPU without them
//                      that has the same vector units runs (the plain code when none pays)
//   --sha1-path NAME   that path (see --sha1-paths)
// Every line the program prints goes to standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hash/DigestSet.h"
#include "hash/DigestTable.h"
#include "hash/DigestType.h"
#include "hash/FileHash.h"
#include "hash/Sha1.h"
#include "hash/Sha1Testing.h"

namespace {

int Usage(const char* program) {
  std::printf(
      "usage: %s [--sha1-portable | --sha1-path NAME] FILE BUFFERS KIB\n"
      "       %s [--sha1-portable | --sha1-path NAME] --speed crc32|ed2k|md5|sha1|tth|aich[+...] [MIB]\n"
      "       %s [--sha1-portable | --sha1-path NAME] --two-states [MIB]\n"
      "       %s --sha1-paths\n",
      program, program, program, program);
  return 2;
}

std::FILE* OpenSized(const char* path, uint64_t& size) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr || fseeko(file, 0, SEEK_END) != 0) {
    std::printf("cannot open %s\n", path);
    if (file != nullptr) std::fclose(file);
    return nullptr;
  }
  size = static_cast<uint64_t>(ftello(file));
  std::rewind(file);
  return file;
}

int AllSix(const char* path, int32_t buffers, int32_t bufferSize) {
  uint64_t size = 0;
  std::FILE* file = OpenSized(path, size);
  if (file == nullptr) return 1;
  const int32_t flags = kDigestTypeMask | NoProgress;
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

constexpr size_t kPiece = 1048576;  // a multiple of 1,024, as the Tiger tree needs

// The type of rhash's name of a digest, or 0 (and the reason printed). rhash calls the
// CRC crc32; every other digest has the name it has here.
int32_t DigestNamed(std::string_view name) {
  const std::string_view ours = name == "crc32" ? "crc" : name;
  for (const DigestDescriptor& row : kDigests)
    if (row.name == ours) return row.type;
  std::printf("no digest named %.*s\n", static_cast<int>(name.size()), name.data());
  return 0;
}

// One MiB of bytes no digest can shortcut (splitmix64), to be fed again and again: it
// stays in the cache, as the data of rhash -B and of openssl speed does.
std::vector<unsigned char> CachedPiece() {
  std::vector<unsigned char> data(kPiece);
  uint64_t x = 0x6B657374726FULL;
  for (size_t i = 0; i < kPiece; i += 8) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    std::memcpy(&data[i], &z, 8);
  }
  return data;
}

// Prints MiB/s of input: `mebibytes` MiB fed by `feed` (one MiB a call), then `finish`.
template <typename Feed, typename Finish>
int PrintSpeed(int64_t mebibytes, Feed&& feed, Finish&& finish) {
  if (mebibytes <= 0) return 2;
  const std::vector<unsigned char> data = CachedPiece();
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < mebibytes; ++i) feed(data.data());
  if (!finish()) {
    std::printf("the digest failed\n");
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.1f\n", static_cast<double>(mebibytes) / seconds);
  return 0;
}

int Speed(std::string_view names, int64_t mebibytes) {
  int32_t types = 0;
  for (size_t start = 0;;) {
    const size_t end = names.find('+', start);
    const int32_t type = DigestNamed(names.substr(start, end == std::string_view::npos ? end : end - start));
    if (type == 0) return 2;
    types |= type;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const DigestSetHandle set(CreateDigestSet(types, static_cast<uint64_t>(mebibytes) * kPiece));
  return PrintSpeed(
      mebibytes, [&](const unsigned char* piece) { UpdateDigestSet(set.get(), piece, static_cast<int32_t>(kPiece)); },
      [&] {
        char text[128];
        for (const DigestDescriptor& row : kDigests)
          if ((types & row.type) && GetDigestResult(set.get(), row.type, text, sizeof text) < 0) return false;
        return true;
      });
}

int TwoStatesSpeed(int64_t mebibytes) {
  CSHA first, second;
  return PrintSpeed(
      mebibytes, [&](const unsigned char* piece) { CSHA::UpdateTogether(first, second, piece, kPiece); },
      [&] {
        uint8_t hash[20];
        first.Final(hash);
        second.Final(hash);
        return true;
      });
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--sha1-paths") == 0) {
    if (argc != 2) return Usage(argv[0]);
    for (const Sha1Path& path : Sha1Paths())
      if (path.runsHere()) std::printf("%.*s\n", static_cast<int>(path.name.size()), path.name.data());
    return 0;
  }
  if (next < argc && std::strcmp(argv[next], "--sha1-portable") == 0) {
    sha1_testing::UseBestPath(false);
    ++next;
  } else if (next + 1 < argc && std::strcmp(argv[next], "--sha1-path") == 0) {
    if (!sha1_testing::UsePath(argv[next + 1])) {
      std::printf("this CPU runs no SHA-1 path named %s\n", argv[next + 1]);
      return 2;
    }
    next += 2;
  }
  if (next < argc && std::strcmp(argv[next], "--speed") == 0) {
    if (argc - next != 2 && argc - next != 3) return Usage(argv[0]);
    return Speed(argv[next + 1], argc - next == 3 ? std::atoll(argv[next + 2]) : 256);
  }
  if (next < argc && std::strcmp(argv[next], "--two-states") == 0) {
    if (argc - next != 1 && argc - next != 2) return Usage(argv[0]);
    return TwoStatesSpeed(argc - next == 2 ? std::atoll(argv[next + 1]) : 256);
  }
  if (argc - next != 3) return Usage(argv[0]);
  return AllSix(argv[next], std::atoi(argv[next + 1]), std::atoi(argv[next + 2]) * 1024);
}
