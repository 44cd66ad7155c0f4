#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace pelm {
class FileInfo;
}

// One media file under analysis. A container is opened by the facade below, stepped
// until its parse is done, filled into any number of records and closed. The reports
// built from it live with the report writers (report/ContainerReports.h).
class MediaContainer {
 public:
  MediaContainer() = default;
  MediaContainer(const MediaContainer&) = delete;
  MediaContainer& operator=(const MediaContainer&) = delete;
  virtual ~MediaContainer() = default;

  // 0 good; negative: errors found while parsing (likely corrupt); positive: suspicious.
  virtual int GetReturnCode() = 0;
  // Frees the readers the container owns; the object itself stays until deleted.
  virtual void Release() = 0;
  // One bounded piece of the full parse: progress in percent, -1 when nothing is left.
  virtual float ParseStep() = 0;
  // Appends the file's values, tags and tracks to the record; always 0.
  virtual int Fill(pelm::FileInfo& info) = 0;

  bool ok = false;
  int64_t fileSize = 0;
  const char* typeText = nullptr;  // one of the static type texts, never a copy
  // Set with ok false when the file could not be read at all, so that nothing is
  // known of it, not even that it is not media: the line that says why.
  std::string notAnalysed;
};

// The sniffed type texts; MediaContainer::typeText points at one of these.
extern const char* const kTypeAvi;
extern const char* const kTypeMkv;
extern const char* const kTypeOgm;
extern const char* const kTypeMov;
extern const char* const kTypeMp4;
extern const char* const kTypeMpg;
extern const char* const kTypeRm;
extern const char* const kTypeWmv;
extern const char* const kTypeUnknown;  // "..."

// The container type from the file's first 16 bytes, or null when the file cannot be
// opened or is shorter than 16 bytes ("failed to read" is printed then). The size is
// stored whenever the file could be opened.
const char* DetectContainerType(const std::string& path, int64_t* size);
// The same without a word: null also for a file shorter than 16 bytes.
const char* SniffContainerType(const std::string& path, int64_t* size);

// Starts in the background what the analysis of OpenMediaContainer(path) can do
// ahead (the media library's analysis of a file that is neither Matroska nor Ogg), so
// that an open of the same path soon after waits less. Prints nothing.
void PrepareMediaContainer(const std::string& path);
// The file that was prepared has ended, whether its container was opened or not:
// what PrepareMediaContainer started and no open took is dropped, so that it serves
// no later file, also none that is then at the same path. Nothing when the open took
// it or nothing was prepared.
void DropMediaContainerPreparation();
// With `fullParse` the caller steps the parse to its end, so the container may do
// parse work ahead while it waits for other work (the AVI walk while the media
// library analyses); the parse's outcome is the same either way. Null when no
// container was opened; `notAnalysed` then receives the container's line when the
// file could not be read at all, and stays empty when it is not media.
MediaContainer* OpenMediaContainer(const std::string& path, bool fullParse = false,
                                   std::string* notAnalysed = nullptr);
void CloseMediaContainer(MediaContainer* container);

// Owns a container from OpenMediaContainer and closes it when it goes, on every path.
struct MediaContainerCloser {
  void operator()(MediaContainer* container) const { CloseMediaContainer(container); }
};
using MediaContainerHandle = std::unique_ptr<MediaContainer, MediaContainerCloser>;
float StepMediaContainer(MediaContainer* container);
