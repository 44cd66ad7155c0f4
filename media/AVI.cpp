#include "media/AVI.h"

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

#include "media/AVIRiffParser.h"
#include "media/MediaInfoFieldSource.h"
#include "platform/Files.h"

AVI::AVI(const std::string& path) : mediaInfo(std::make_unique<MediaInfoLib::MediaInfo>()) {
  // The library also opens URLs and other schemes; a full file path leaves it no choice.
  std::string fullPath = path;
  MakeAbsolutePath(fullPath);
  ZenLib::Ztring libraryPath;
  libraryPath.From_UTF8(fullPath);
  bool opened = fullPath.starts_with('/') && mediaInfo->Open(libraryPath) == 1;
  ok = opened && MediaInfoFieldSource(*mediaInfo).Recognised();
  walker = std::make_unique<AVIRiffParser>(path);
}

AVI::~AVI() = default;

int AVI::GetReturnCode() { return walker ? walker->ErrorCode() : 0; }

void AVI::Release() {
  mediaInfo.reset();
  walker.reset();
}

float AVI::ParseStep() { return walker ? walker->GetProgress() : -1; }

int AVI::Fill(pelm::FileInfo& info) {
  if (!mediaInfo) return 0;  // released: nothing left to read
  FillFromMediaFields(MediaInfoFieldSource(*mediaInfo), walker ? walker->Counts() : AviWalkerCounts{}, info);
  return 0;
}
