#pragma once
#include <functional>
#include <string>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "report/ContainerReports.h"

// A container whose fill builds a record by hand, so that the writers can be driven
// with exactly the values a test needs.
class FakeContainer : public MediaContainer {
 public:
  using Filler = std::function<void(pelm::FileInfo&)>;

  explicit FakeContainer(Filler filler, int64_t size = 0, const char* type = kTypeAvi, int code = 0)
      : filler_(std::move(filler)), code_(code) {
    ok = true;
    fileSize = size;
    typeText = type;
  }

  int GetReturnCode() override { return code_; }
  void Release() override {}
  float ParseStep() override { return -1; }
  int Fill(pelm::FileInfo& info) override {
    ++fills;
    filler_(info);
    return 0;
  }

  int fills = 0;

 private:
  Filler filler_;
  int code_;
};

// Track makers that append to a record and hand the new track back for its values.
inline pelm::TrackVideo& AddVideo(pelm::FileInfo& info) { return info.AddTrack<pelm::TrackVideo>(); }

inline pelm::TrackAudio& AddAudio(pelm::FileInfo& info) { return info.AddTrack<pelm::TrackAudio>(); }

inline pelm::TrackSubtitle& AddSubtitle(pelm::FileInfo& info) { return info.AddTrack<pelm::TrackSubtitle>(); }

// The text a writer gives for a container, through the container's own dispatch.
inline std::string ReportText(MediaContainer& container, int format) {
  static char buffer[65536];
  int n = WriteMediaReport(&container, buffer, sizeof buffer, format);
  return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}
