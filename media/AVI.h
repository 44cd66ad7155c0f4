#pragma once
#include <memory>
#include <string>

#include "media/AviFill.h"
#include "media/MediaContainer.h"

class FieldSnapshot;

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
  // The media library's fields of the file, read once in its bounded worker process.
  std::unique_ptr<FieldSnapshot> fields;
  // The chunk walker's counts. The walker itself plugs in here; until then no file
  // has movi data, so sizes come from the library's bit rates and every step is done.
  AviWalkerCounts walkerCounts;
};
