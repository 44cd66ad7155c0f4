/*
 * Turns a path into a container by sniffing its first 16 bytes and picking a class from the type;
 * a container that comes up not ok is released and freed at once. Callers step it with
 * StepMediaContainer and end it with CloseMediaContainer, which releases its readers before
 * deleting it.
 */
#include "media/AVI.h"
#include "media/MKV.h"
#include "media/MediaContainer.h"
#include "media/MediaInfoAnalysis.h"
#include "media/OGM.h"

namespace {

// The one place a container is made.
std::unique_ptr<MediaContainer> CreateContainer(const std::string& path, const char* type, bool fullParse) {
  if (type == kTypeMkv) return std::make_unique<MKV>(path);
  if (type == kTypeOgm) return std::make_unique<OGM>(path);
  // Every other type, kTypeUnknown included, is opened by the AVI class.
  return std::make_unique<AVI>(path, fullParse);
}

}  // namespace

void PrepareMediaContainer(const std::string& path) {
  int64_t size = 0;
  const char* type = SniffContainerType(path, &size);
  // Matroska and Ogg files, and files too short to sniff, are not prepared.
  if (type == nullptr || size <= 0 || type == kTypeMkv || type == kTypeOgm) return;
  AVI::Prefetch(path);
}

void DropMediaContainerPreparation() { ProgramMediaInfoWorker().Drop(); }

MediaContainer* OpenMediaContainer(const std::string& path, bool fullParse, std::string* notAnalysed) {
  int64_t size = 0;
  const char* type = DetectContainerType(path, &size);
  if (type == nullptr || size <= 0) return nullptr;
  std::unique_ptr<MediaContainer> container = CreateContainer(path, type, fullParse);
  if (!container->ok) {
    if (notAnalysed != nullptr) *notAnalysed = container->notAnalysed;
    container->Release();
    return nullptr;
  }
  container->fileSize = size;
  container->typeText = type;
  return container.release();
}

void CloseMediaContainer(MediaContainer* container) {
  const std::unique_ptr<MediaContainer> owned(container);
  if (owned) owned->Release();
}

float StepMediaContainer(MediaContainer* container) {
  // -1 is also ParseStep's value for nothing left, so a null container reads as finished.
  if (container == nullptr) return -1;
  return container->ParseStep();
}
