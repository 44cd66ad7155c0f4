#pragma once
#include <memory>
#include <string>

#include "media/AviFill.h"
#include "media/MediaContainer.h"

class AVIRiffParser;

namespace MediaInfoLib {
class MediaInfo;
}

// The container of every file that is neither Matroska nor Ogg: the media library
// analyses it, the AVI chunk walker counts the real stream bytes of AVI files.
class AVI final : public MediaContainer {
 public:
  explicit AVI(const std::string& path);
  ~AVI() override;

  int GetReturnCode() override;
  void Release() override;
  float ParseStep() override;
  int Fill(pelm::FileInfo& info) override;

 private:
  std::unique_ptr<MediaInfoLib::MediaInfo> mediaInfo;
  // The chunk walker on the same file: real stream sizes and first audio data of AVI
  // files; on other files it finds no movi data.
  std::unique_ptr<AVIRiffParser> walker;
};
