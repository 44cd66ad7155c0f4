#include "audio/DecoderGlue.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "audio/Fingerprint.h"
#include "audio/Mpg123Player.h"
#include "platform/Console.h"

namespace {

// One decode for one fingerprint, handed to the output callbacks as their user pointer.
struct FingerprintDecode {
  int32_t duration = 0;       // hundredths of a second
  uint8_t* output = nullptr;  // the caller's FingerprintData
  int32_t status = 0;         // FingerprintGetSize() once the fingerprint is complete
  FingerprintContext* context = nullptr;
};

// Contexts are named by their address in the messages.
uintptr_t Address(const FingerprintContext* context) { return reinterpret_cast<uintptr_t>(context); }

int FingerprintOutputOpen(void* user, AudioInfo& info) {
  FingerprintDecode& decode = *static_cast<FingerprintDecode*>(user);
  if (info.sampleRate == -1) return 0;
  // The player opens the output once per decode and closes every output it opened,
  // also after a stop: no context is ever left over from an earlier decode.
  decode.context = FingerprintCreate(info.sampleRate, info.channels);
  ConsolePrintf("fingerprint created (%" PRIXPTR "): %d Hz, %d channels\n", Address(decode.context), info.sampleRate,
                info.channels);
  return decode.context == nullptr ? -1 : 0;
}

int FingerprintOutputGetFormats(void*, AudioInfo&) { return kAudioFormatSigned16; }

int FingerprintOutputPlay(void* user, AudioInfo&, const unsigned char* data, size_t bytes) {
  FingerprintDecode& decode = *static_cast<FingerprintDecode*>(user);
  if (decode.context == nullptr) {
    ConsoleWrite("melvan not inited\n");
    return -1;
  }
  const size_t values = bytes / 2;
  // The decoder hands over interleaved 16-bit samples in blocks far below this.
  if (values > static_cast<size_t>(INT32_MAX)) return -1;
  std::unique_ptr<int16_t[]> samples(new int16_t[values + 1]);
  std::memcpy(samples.get(), data, values * 2);
  if (FingerprintFeedShort(decode.context, samples.get(), static_cast<int>(values)) != 0) return 0;
  FingerprintData data424{};
  if (FingerprintCalculate(decode.context, decode.duration, data424) == 0) {
    std::memcpy(decode.output, data424.data(), data424.size());
    decode.status = FingerprintGetSize();
    ConsolePrintf("fingerprint ok, free(%" PRIXPTR ")\n", Address(decode.context));
  }
  FingerprintFree(decode.context);
  decode.context = nullptr;
  return -1;
}

int FingerprintOutputClose(void* user, AudioInfo&) {
  FingerprintDecode& decode = *static_cast<FingerprintDecode*>(user);
  if (decode.context != nullptr) {
    ConsolePrintf("song too short, free(%" PRIXPTR ")\n", Address(decode.context));
    FingerprintFree(decode.context);
    decode.context = nullptr;
  }
  return 0;
}

}  // namespace

void DecoderInit() { Mpg123PlayerInit(); }

void DecoderExit() { Mpg123PlayerExit(); }

int GenerateFingerprint(const std::string& path, uint8_t* out, int32_t duration) {
  if (duration == 0) {
    ConsoleWrite("Zero duration!\n");
    return 0;
  }
  std::memset(out, 0, kFingerprintDataSize);
  FingerprintDecode decode{duration, out, 0, nullptr};
  const AudioOutput output = {FingerprintOutputOpen, FingerprintOutputGetFormats, FingerprintOutputPlay,
                              FingerprintOutputClose, &decode};
  Mpg123PlayFile(path, output);
  if (decode.status == FingerprintGetSize()) return decode.status;
  ConsolePrintf(
      "\n-----------------------------------------\nGeneration of fingerprint failed! (%d)\nIt might be too short! "
      "(%d vs min 9000)\n-----------------------------------------\n\n",
      decode.status, duration);
  return 0;
}
