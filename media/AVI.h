#pragma once
#include <memory>
#include <string>

#include "media/MediaInfoFill.h"
#include "media/MediaContainer.h"

class AVIRiffParser;
class MediaInfoSnapshot;

// The container of every file that is neither Matroska nor Ogg: the media library
// analyses it, the AVI chunk walker counts the real stream bytes of AVI files.
// Named AVI for its first format only: MP4, MOV, WAV, mp3 ... all come here.
class AVI final : public MediaContainer {
 public:
  // The media library analyses the file in its worker while the walker reads it here.
  // With `fullParse` (the caller steps the parse to its end) the walk goes on until
  // the library's result is there; the steps walk what is left.
  explicit AVI(const std::string& path, bool fullParse = false);
  ~AVI() override;
  // Starts the media library's analysis of the file in the background; an AVI of the
  // same path made soon after takes its result instead of waiting for a new one.
  static void Prefetch(const std::string& path);

  int GetReturnCode() override;
  void Release() override;
  float ParseStep() override;
  int Fill(pelm::FileInfo& info) override;

 private:
  // The media library's fields of the file, read once in its bounded worker process.
  std::unique_ptr<MediaInfoSnapshot> fields;
  // The chunk walker on the same file: real stream sizes and first audio data of AVI
  // files; on other files it finds no movi data.
  std::unique_ptr<AVIRiffParser> walker;
};
