// Makes the inputs of the stall benchmark: files whose reading cost once grew faster
// than their size, built with the tests' writers.
//   cost_bench_input seeks    OUT SEEKS CHAPTERS   Seek entries that all name one Chapters
//   cost_bench_input tracks   OUT TRACKS BLOCKS    many TrackEntries and blocks
//   cost_bench_input chapters OUT CHAPTERS         many chapters in one element
//   cost_bench_input mkvzeros OUT BYTES            Matroska head and a cluster, then zeros
//   cost_bench_input oggzeros OUT BYTES            a few Ogg pages, then zeros
// The zero cases are sparse files: only their first bytes are written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/matroska/CostFiles.h"
#include "tests/support/OggWriter.h"

namespace {

bool Write(const char* path, const std::string& bytes, unsigned long long size = 0) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) return false;
  }
  std::error_code error;
  if (size > bytes.size()) std::filesystem::resize_file(path, size, error);
  return !error;
}

// An OGM video stream: its header page and a few data pages.
std::string OggPages() {
  oggtest::OggWriter writer;
  writer.Packet(1, oggtest::OgmHeader{}.Packet());
  for (int i = 0; i < 8; ++i) writer.Packet(1, oggtest::DataPacket(0x08, 0, std::string(4000, 'v')), i);
  return writer.Bytes();
}

unsigned long long Number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 2 ? argv[1] : "";
  const char* out = argc > 2 ? argv[2] : "";
  bool ok = false;
  if (kind == "seeks" && argc == 5) {
    ok = Write(out, cost_files::RepeatedChapterSeeks(Number(argv[3]), Number(argv[4])));
  } else if (kind == "tracks" && argc == 5) {
    ok = Write(out, cost_files::ManyTracks(Number(argv[3]), Number(argv[4])));
  } else if (kind == "chapters" && argc == 4) {
    ok = Write(out, cost_files::ManyChapters(Number(argv[3])));
  } else if (kind == "mkvzeros" && argc == 4) {
    ok = Write(out, cost_files::HeadBeforeZeros(Number(argv[3])), Number(argv[3]));
  } else if (kind == "oggzeros" && argc == 4) {
    ok = Write(out, OggPages(), Number(argv[3]));
  } else {
    std::fprintf(stderr, "usage: %s seeks|tracks|chapters|mkvzeros|oggzeros OUT COUNTS...\n", argv[0]);
    return 2;
  }
  return ok ? 0 : 1;
}
