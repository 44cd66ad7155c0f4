#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the header parser learns from the Segment's Info and Tracks, and what the
// block scan adds to each track afterwards. Texts are UTF-8 (invalid bytes replaced).

// The Segment's Info element.
class MatroskaSegmentInfo {
 public:
  // Seconds: timecode scale x duration / 10^9.
  float GetDuration() const;
  uint64_t GetTimecodeScale() const { return timecodeScale; }
  // Duration arrives as single precision, like every other float of the record.
  void SetDuration(float value) { duration = value; }

  double duration = 0;                // in timecode units
  uint64_t timecodeScale = 1000000;   // nanoseconds per unit; a stored 0 is ignored
  int32_t date = 0;                   // Unix seconds
  std::string writingApp;
  std::string muxingApp;
  std::string title;
};

struct MatroskaVideoInfo {
  uint16_t pixelWidth = 0;
  uint16_t pixelHeight = 0;
  uint16_t displayWidth = 0;
  uint16_t displayHeight = 0;
  float frameRate = 0;  // frames per second
};

struct MatroskaAudioInfo {
  float samplingFrequency = 0;  // Hz
  uint8_t channels = 1;
};

// One TrackEntry. The block scan fills the byte total, the capture and the block
// timecodes while the parser that owns the record is alive.
class MatroskaTrackInfo {
 public:
  // The first frame bytes of each track kept for the stream checks.
  static constexpr uint32_t kCaptureSize = 262144;
  // The first CodecPrivate bytes kept.
  static constexpr uint32_t kCodecPrivateCopySize = 1024;

  uint16_t GetTrackNumber() const { return trackNumber; }
  void SetTrackNumber(uint16_t value) { trackNumber = value; }
  uint64_t GetTrackUID() const { return trackUID; }
  void SetTrackUID(uint64_t value) { trackUID = value; }
  uint8_t GetTrackType() const { return trackType; }
  void SetTrackType(uint8_t value) { trackType = value; }
  void SetCodecID(const std::string& value) { codecId = value; }
  MatroskaVideoInfo* GetVideoInfo() const { return video.get(); }
  void SetVideoInfo(std::unique_ptr<MatroskaVideoInfo> value) { video = std::move(value); }
  MatroskaAudioInfo* GetAudioInfo() const { return audio.get(); }
  void SetAudioInfo(std::unique_ptr<MatroskaAudioInfo> value) { audio = std::move(value); }
  // Values that are not positive and finite are ignored (1.0 stays).
  void SetTrackTimecodeScale(double value);

  // Milliseconds between the first and the last block timecode of the list in its
  // current order: (last - first) / (track timecode scale x 10^6), truncated toward
  // zero and taken modulo 2^32. 0 for an empty list.
  uint32_t GetDurationFromBlocks() const;

  // The capture: `capture.size()` is the captured count (0 to kCaptureSize).
  const uint8_t* GetCapture() const { return capture.data(); }
  uint32_t GetCapturedCount() const { return static_cast<uint32_t>(capture.size()); }
  const uint8_t* GetCodecPrivate() const { return codecPrivate.data(); }
  uint32_t GetCodecPrivateSize() const { return static_cast<uint32_t>(codecPrivate.size()); }

  uint16_t trackNumber = 0;
  uint64_t trackUID = 1;
  uint8_t trackType = 0;              // 1 video, 2 audio, 0x11 subtitle, others as read
  uint64_t byteTotal = 0;             // block payload bytes seen by the scan
  double trackTimecodeScale = 1.0;
  std::vector<uint8_t> capture;       // first frame data, grows up to kCaptureSize
  std::vector<uint8_t> codecPrivate;  // first CodecPrivate bytes, up to kCodecPrivateCopySize
  std::string codecId;
  // FourCC or format-tag text, kept only for "V_MS/VFW/FOURCC" and "A_MS/ACM".
  std::string codecString;
  // FlagDefault as stored; without the element the format's default, 1 (mkvmerge
  // writes the flag only when it is 0).
  int32_t defaultFlag = 1;
  std::vector<int64_t> blockTimecodes;  // nanoseconds, one per block, in file order
  // TrackLanguage as stored; without the element the format's default, "eng"
  // (mkvmerge leaves it out for English).
  std::string language = "eng";
  std::string name;
  std::unique_ptr<MatroskaVideoInfo> video;
  std::unique_ptr<MatroskaAudioInfo> audio;
};
