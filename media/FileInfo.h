#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The record of what one media file holds. A container fills it, a report writer
// reads it; all texts are UTF-8, a text not found is empty, a number not found is 0.
namespace pelm {

// The kind of a track as the reports and the code tables see it.
enum TrackType : int { TrackTypeNone = 0, TrackTypeVideo = 1, TrackTypeAudio = 2, TrackTypeSubtitle = 4 };

class Track {
 public:
  // The record owns its tracks through this base, so the destructor is virtual.
  virtual ~Track() = default;
  virtual int GetType() const { return TrackTypeNone; }
  Track() = default;
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  int64_t size = 0;        // payload bytes; 0 when unknown
  float duration = 0;      // seconds
  bool isDefault = false;  // the Matroska default flag
  std::string title;
  std::string language;  // as found: an ISO 639 code or a language name
  std::string codecId;   // the container's codec identifier
  std::vector<std::string> notes;  // remarks in the order they were added
};

class TrackTimed : public Track {
 public:
  int sampleCount = 0;
  float rate = 0;   // video: frames/s (-1 variable, -2 hybrid); audio: samples/s
  int bitrate = 0;  // bits/s, only when no stream size is known
  std::string encoder;
};

class TrackVideo final : public TrackTimed {
 public:
  int GetType() const override { return TrackTypeVideo; }

  int width = 0;
  int height = 0;
  int displayWidth = 0;   // 0 when unknown or equal to the coded size
  int displayHeight = 0;
  float aspectRatio = 0;  // 0 when unknown or when it matches width / height
  std::string chroma;
  std::string structure;
  std::string codec;
  std::string settings;
};

class TrackAudio final : public TrackTimed {
 public:
  int GetType() const override { return TrackTypeAudio; }

  int channels = 0;
  std::string codec;
  std::string mode;  // "VBR", or empty for constant or unknown
};

class TrackSubtitle final : public Track {
 public:
  int GetType() const override { return TrackTypeSubtitle; }
};

// Tag texts of audio files, kept exactly as the tag or the library gave them.
struct FileTags {
  std::string songTitle;
  std::string artist;
  std::string album;
  std::string diskNumber;
  std::string totalDiskNumber;
  std::string trackNumber;
  std::string totalTrackNumber;
  std::string year;
  std::string genre;
  std::string comment;
  std::string composer;
  std::string copyright;
  std::string encodedBy;
};

class FileInfo {
 public:
  FileInfo() = default;
  FileInfo(const FileInfo&) = delete;
  FileInfo& operator=(const FileInfo&) = delete;
  ~FileInfo() = default;

  // The one place a track is made: appends a new track of class T (video, audio or
  // subtitle) and hands it back for its values.
  template <class T>
  T& AddTrack() {
    tracks.push_back(std::make_unique<T>());
    return static_cast<T&>(*tracks.back());
  }

  float duration = 0;    // seconds
  int chapterCount = 0;  // set by the fill that reads through the media library
  int extraSize = 0;     // bytes of Matroska attachments
  int date = 0;          // Matroska segment date, Unix seconds
  std::string application;
  std::string library;
  std::vector<std::unique_ptr<Track>> tracks;  // in fill order
  FileTags tags;
};

}  // namespace pelm
