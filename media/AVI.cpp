#include "media/AVI.h"

#include "media/AVIRiffParser.h"
#include "media/MediaInfoAnalysis.h"
#include "media/MediaInfoFieldSource.h"
#include "platform/Console.h"
#include "platform/Files.h"

namespace {

constexpr int kStepsPerReadyCheck = 16;

// The library also opens URLs and other schemes; a full file path leaves it no choice.
// Empty when the path cannot be made absolute.
std::string LibraryPath(const std::string& path) {
  std::string fullPath = path;
  MakeAbsolutePath(fullPath);
  return fullPath.starts_with('/') ? fullPath : std::string();
}

}  // namespace

void AVI::Prefetch(const std::string& path) {
  const std::string fullPath = LibraryPath(path);
  if (!fullPath.empty()) ProgramMediaInfoWorker().Prefetch(fullPath);
}

AVI::AVI(const std::string& path, bool fullParse) {
  const std::string fullPath = LibraryPath(path);
  if (fullPath.empty()) return;
  MediaInfoWorker& library = ProgramMediaInfoWorker();
  library.Prefetch(fullPath);
  // What the walker finds is told only for a file the library accepts, after any line
  // about the library's own stop.
  auto walking = std::make_unique<AVIRiffParser>(path, true);
  if (fullParse) {
    // The library is asked now and then: a walk of tiny chunks makes many steps.
    for (int step = 0;; ++step) {
      if (step % kStepsPerReadyCheck == 0 && library.Ready()) break;
      if (walking->GetProgress() < 0) break;
    }
  }
  MediaInfoAnalysis analysis = library.Analyse(fullPath);
  if (analysis.status == MediaInfoAnalysis::Status::Stopped) ConsoleWrite(analysis.stopLine);
  if (analysis.status == MediaInfoAnalysis::Status::NotReached) notAnalysed = analysis.stopLine;
  ok = analysis.status == MediaInfoAnalysis::Status::Analysed;
  if (!ok) return;
  fields = std::make_unique<MediaInfoSnapshot>(std::move(analysis.fields));
  walker = std::move(walking);
  walker->ReleaseOutput();
}

AVI::~AVI() = default;

int AVI::GetReturnCode() { return walker ? walker->ErrorCode() : 0; }

void AVI::Release() {
  fields.reset();
  walker.reset();
}

float AVI::ParseStep() { return walker ? walker->GetProgress() : -1; }

int AVI::Fill(pelm::FileInfo& info) {
  if (!fields) return 0;  // released: nothing left to read
  FillFromMediaFields(MediaInfoFieldSource(*fields), walker ? walker->Counts() : AviWalkerCounts{}, info);
  return 0;
}
