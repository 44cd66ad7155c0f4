#pragma once
#include <memory>
#include <string>

#include "media/MediaContainer.h"

class OggParser;

// The container of files that start with "OggS": the Ogg reader walks the pages while
// the container is stepped, and the fill turns its video, audio (Vorbis included)
// and text streams into tracks.
class OGM final : public MediaContainer {
 public:
  explicit OGM(const std::string& path);
  ~OGM() override;

  int GetReturnCode() override { return 0; }
  void Release() override;
  float ParseStep() override;
  int Fill(pelm::FileInfo& info) override;

 private:
  std::unique_ptr<OggParser> parser;
};
