// Analyses files with the media library three ways and prints the seconds all the
// analyses took, so the script can set the worker process against the library in
// this process:
//   open       the library's Open alone: the least any analysis in this process costs
//   inprocess  Open and every field taken, in this process (no bound holds)
//   worker     the same in the bounded worker process the program uses
//   library_bench open|inprocess|worker PASSES FILE...
#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/MediaInfoAnalysis.h"
#include "media/MediaInfoStartup.h"

namespace {

bool OpenOnly(const std::string& file) {
  MediaInfoLib::MediaInfo info;
  ZenLib::Ztring path;
  path.From_UTF8(file);
  return info.Open(path) == 1 && !info.Get(MediaInfoLib::Stream_General, 0, __T("Format")).empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("usage: %s open|inprocess|worker PASSES FILE...\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode != "open" && mode != "inprocess" && mode != "worker") return 2;
  const int passes = std::atoi(argv[2]);
  const std::vector<std::string> files(argv + 3, argv + argc);
  MediaInfoStartup();
  size_t analysed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    for (const std::string& file : files) {
      bool ok = false;
      if (mode == "open")
        ok = OpenOnly(file);
      else if (mode == "inprocess")
        ok = AnalyseInProcess(file).status == MediaInfoAnalysis::Status::Analysed;
      else
        ok = ProgramMediaInfoWorker().Analyse(file).status == MediaInfoAnalysis::Status::Analysed;
      if (ok) ++analysed;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f %zu\n", seconds, analysed);
  return 0;
}
