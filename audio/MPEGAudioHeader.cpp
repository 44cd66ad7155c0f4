/*
 * Unpacks the four header bytes into fields and rejects reserved or forbidden codes with
 * HeaderCorrupt and the free format with FreeBitrate. It then looks up rates and sizes in the
 * tables. The other methods work only from the decoded fields.
 */
#include "audio/MPEGAudioHeader.h"

#include "audio/MPAException.h"
#include "audio/MPEGAudioTables.h"

namespace {

[[noreturn]] void Corrupt() { throw CMPAException(CMPAException::HeaderCorrupt); }

}  // namespace

CMPEGAudioHeader::CMPEGAudioHeader(const uint8_t* bytes) {
  const uint8_t b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
  version = (b1 >> 3) & 3;
  if (version == 1) Corrupt();
  lsf = version != 3;
  const int layerBits = (b1 >> 1) & 3;
  if (layerBits == 0) Corrupt();
  // Layer bits 3, 2 and 1 give layer 0, 1 and 2.
  layer = 3 - layerBits;
  hasCRC = (b1 & 1) == 0;

  const int bitrateIndex = b2 >> 4;
  if (bitrateIndex == 15) Corrupt();
  // Example: MPEG-1 Layer III with index 9 reads row 2, giving 128, which is stored as 128000.
  bitrate = mpa_tables::kBitrates[(lsf ? 3 : 0) + layer][bitrateIndex] * 1000;
  if (bitrate == 0) throw CMPAException(CMPAException::FreeBitrate);

  const int rateIndex = (b2 >> 2) & 3;
  if (rateIndex == 3) Corrupt();
  sampleRate = mpa_tables::kSampleRates[version][rateIndex];
  padding = (b2 >> 1) & 1;

  channelMode = b3 >> 6;
  modeExtension = (b3 >> 4) & 3;
  // Mode extension 0 to 3 gives bound 4, 8, 12 or 16; the other modes keep 32, which covers all
  // bands.
  if (channelMode == JointStereo) bound = static_cast<int16_t>(4 * (modeExtension + 1));
  emphasis = b3 & 3;
  if (emphasis == 2) Corrupt();

  samplesPerFrame = mpa_tables::kSamplesPerFrame[lsf ? 1 : 0][layer];
  if (!lsf && layer == 1) {
    const mpa_tables::LayerIIAllowed allowed = mpa_tables::kLayerIIAllowed[bitrateIndex];
    if (!(channelMode == SingleChannel ? allowed.mono : allowed.stereo)) Corrupt();
  }
}

bool CMPEGAudioHeader::MatchesStream(const CMPEGAudioHeader& other) const {
  // Bit rate and padding are not compared, so the frames of a variable-rate stream still match.
  return version == other.version && layer == other.layer && sampleRate == other.sampleRate &&
         emphasis == other.emphasis &&
         (channelMode == SingleChannel) == (other.channelMode == SingleChannel);
}

uint32_t CMPEGAudioHeader::CalcFrameSize() const {
  const uint32_t coefficient = mpa_tables::kFrameSizeCoefficients[lsf ? 1 : 0][layer];
  // Example: 144 × 128000 / 44100 truncates to 417, and padding 1 then gives 418 bytes.
  const uint32_t slots = coefficient * static_cast<uint32_t>(bitrate) / static_cast<uint32_t>(sampleRate);
  return (slots + static_cast<uint32_t>(padding)) * mpa_tables::kSlotSizes[layer];
}

uint32_t CMPEGAudioHeader::SideInfoSize() const {
  const bool mono = channelMode == SingleChannel;
  if (lsf) return mono ? 9 : 17;
  return mono ? 17 : 32;
}
