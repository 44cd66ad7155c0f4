#pragma once
#include <cstdint>

// One decoded four-byte MPEG audio frame header. The frame sync (0xFF and the top
// three bits of the next byte) is the frame search's test, not the header's.
class CMPEGAudioHeader {
 public:
  enum ChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, SingleChannel = 3 };

  // Decodes b0..b3; throws CMPAException HeaderCorrupt or FreeBitrate (no file name).
  explicit CMPEGAudioHeader(const uint8_t* bytes);

  // Same version, layer, sample rate, emphasis and mono-ness.
  bool MatchesStream(const CMPEGAudioHeader& other) const;
  // (coefficient × bit rate / sample rate + padding) × slot size; the division
  // truncates before the padding is added.
  uint32_t CalcFrameSize() const;
  // The bytes of Layer III side information between this header and the frame's
  // data, where a Xing or Info header starts: 9, 17 or 32.
  uint32_t SideInfoSize() const;

  bool lsf = false;
  int32_t version = 0;  // version bits: 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int32_t layer = 0;    // 0 Layer I, 1 Layer II, 2 Layer III
  int32_t emphasis = 0;
  int32_t channelMode = 0;
  int32_t sampleRate = 0;
  int32_t samplesPerFrame = 0;
  int32_t bitrate = 0;  // bit/s
  int32_t padding = 0;
  int16_t bound = 32;
  bool hasCRC = false;
  uint8_t modeExtension = 0;
};

// True for 0xFF followed by a byte with its three high bits set.
inline bool IsFrameSync(uint8_t first, uint8_t second) { return first == 0xFF && (second & 0xE0) == 0xE0; }
