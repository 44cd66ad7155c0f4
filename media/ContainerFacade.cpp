#include "media/AVI.h"
#include "media/MKV.h"
#include "media/MediaContainer.h"
#include "media/OGM.h"

namespace {

MediaContainer* CreateContainer(const std::string& path, const char* type, bool fullParse) {
  if (type == kTypeMkv) return new MKV(path);
  if (type == kTypeOgm) return new OGM(path);
  return new AVI(path, fullParse);
}

}  // namespace

void PrepareMediaContainer(const std::string& path) {
  int64_t size = 0;
  const char* type = SniffContainerType(path, &size);
  if (type == nullptr || size <= 0 || type == kTypeMkv || type == kTypeOgm) return;
  AVI::Prefetch(path);
}

MediaContainer* OpenMediaContainer(const std::string& path, bool fullParse) {
  int64_t size = 0;
  const char* type = DetectContainerType(path, &size);
  if (type == nullptr || size <= 0) return nullptr;
  MediaContainer* container = CreateContainer(path, type, fullParse);
  if (!container->ok) {
    CloseMediaContainer(container);
    return nullptr;
  }
  container->fileSize = size;
  container->typeText = type;
  return container;
}

void CloseMediaContainer(MediaContainer* container) {
  if (container == nullptr) return;
  container->Release();
  delete container;
}

float StepMediaContainer(MediaContainer* container) {
  if (container == nullptr) return -1;
  return container->ParseStep();
}
