#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The record of what one media file holds. A container fills it, a report writer
// reads it; all texts are UTF-8, a text not found is empty, a number not found is 0.
namespace pelm {

// The kind of a track as the reports and the code tables see it.
enum TrackType : int { TrackTypeNone = 0, TrackTypeVideo = 1, TrackTypeAudio = 2, TrackTypeSubtitle = 4 };

class Track {
 public:
  Track() = default;
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;
  // The owner destroys a track as the class its type names, so no virtual destructor.
  virtual int GetType() const { return TrackTypeNone; }

  int64_t size = 0;        // payload bytes; 0 when unknown
  float duration = 0;      // seconds
  bool isDefault = false;  // the Matroska default flag
  std::string title;
  std::string language;  // as found: an ISO 639 code or a language name
  std::string codecId;   // the container's codec identifier
  std::vector<std::string> notes;  // remarks in the order they were added

 protected:
  ~Track() = default;
};

class TrackTimed : public Track {
 public:
  int sampleCount = 0;
  float rate = 0;   // video: frames/s (-1 variable, -2 hybrid); audio: samples/s
  int bitrate = 0;  // bits/s, only when no stream size is known
  std::string encoder;

 protected:
  ~TrackTimed() = default;
};

class TrackVideo final : public TrackTimed {
 public:
  int GetType() const override { return TrackTypeVideo; }
  ~TrackVideo() = default;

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
  ~TrackAudio() = default;

  int channels = 0;
  std::string codec;
  std::string mode;  // "VBR", or empty for constant or unknown
};

class TrackSubtitle final : public Track {
 public:
  int GetType() const override { return TrackTypeSubtitle; }
  ~TrackSubtitle() = default;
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
  ~FileInfo();

  float duration = 0;    // seconds
  int chapterCount = 0;  // set by the fill that reads through the media library
  int extraSize = 0;     // bytes of Matroska attachments
  int date = 0;          // Matroska segment date, Unix seconds
  std::string application;
  std::string library;
  std::vector<Track*> tracks;  // owned, in fill order
  FileTags tags;
};

// Destroys a track as the class its type names; tracks of no listed kind are
// never made, so nothing else can reach here.
void DestroyTrack(Track* track);

}  // namespace pelm
