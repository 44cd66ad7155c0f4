#include "media/AVI.h"

#include "media/LibraryAnalysis.h"
#include "media/MediaInfoFieldSource.h"
#include "platform/Console.h"
#include "platform/Files.h"

AVI::AVI(const std::string& path) {
  // The library also opens URLs and other schemes; a full file path leaves it no choice.
  std::string fullPath = path;
  MakeAbsolutePath(fullPath);
  if (!fullPath.starts_with('/')) return;
  LibraryAnalysis analysis = ProgramLibraryWorker().Analyse(fullPath);
  if (analysis.status == LibraryAnalysis::Status::Stopped) ConsoleWrite(analysis.stopLine);
  ok = analysis.status == LibraryAnalysis::Status::Analysed;
  if (ok) fields = std::make_unique<FieldSnapshot>(std::move(analysis.fields));
}

AVI::~AVI() = default;

int AVI::GetReturnCode() {
  // The walker's last error once it exists; nothing is walked yet.
  return 0;
}

void AVI::Release() { fields.reset(); }

float AVI::ParseStep() {
  // No movi data to walk: the analysis is complete after the constructor.
  return -1;
}

int AVI::Fill(pelm::FileInfo& info) {
  if (!fields) return 0;  // released: nothing left to read
  FillFromMediaFields(MediaInfoFieldSource(*fields), walkerCounts, info);
  return 0;
}
