#include "audio/DecoderGlue.h"

#include <cinttypes>
#include <cstring>
#include <memory>

#include "audio/Fingerprint.h"
#include "audio/Mpg123Player.h"
#include "platform/Console.h"

namespace {

// The file being decoded; only the main thread decodes.
int32_t g_duration = 0;
uint8_t* g_output = nullptr;
int32_t g_status = 0;
FingerprintContext* g_context = nullptr;

// Contexts are named by their address in the messages.
uintptr_t Address(const FingerprintContext* context) { return reinterpret_cast<uintptr_t>(context); }

int FingerprintOutputOpen(AudioInfo& info) {
  if (info.sampleRate == -1) return 0;
  if (g_context != nullptr) {
    // Left over from a decode that never closed: free it, and make none for this one.
    ConsolePrintf("decoder aborted, free(%" PRIXPTR ")\n", Address(g_context));
    FingerprintFree(g_context);
    g_context = nullptr;
    return 0;
  }
  g_context = FingerprintCreate(info.sampleRate, info.channels);
  ConsolePrintf("fingerprint created (%" PRIXPTR "): %d Hz, %d channels\n", Address(g_context), info.sampleRate,
                info.channels);
  return g_context == nullptr ? -1 : 0;
}

int FingerprintOutputGetFormats(AudioInfo&) { return kAudioFormatSigned16; }

int FingerprintOutputPlay(AudioInfo&, const unsigned char* data, size_t bytes) {
  if (g_context == nullptr) {
    ConsoleWrite("melvan not inited\n");
    return -1;
  }
  const size_t values = bytes / 2;
  // The decoder hands over interleaved 16-bit samples in blocks far below this.
  if (values > static_cast<size_t>(INT32_MAX)) return -1;
  std::unique_ptr<int16_t[]> samples(new int16_t[values + 1]);
  std::memcpy(samples.get(), data, values * 2);
  if (FingerprintFeedShort(g_context, samples.get(), static_cast<int>(values)) != 0) return 0;
  FingerprintData data424{};
  if (FingerprintCalculate(g_context, g_duration, data424) == 0) {
    std::memcpy(g_output, data424.data(), data424.size());
    g_status = FingerprintGetSize();
    ConsolePrintf("fingerprint ok, free(%" PRIXPTR ")\n", Address(g_context));
  }
  FingerprintFree(g_context);
  g_context = nullptr;
  return -1;
}

int FingerprintOutputClose(AudioInfo&) {
  if (g_context != nullptr) {
    ConsolePrintf("song too short, free(%" PRIXPTR ")\n", Address(g_context));
    FingerprintFree(g_context);
    g_context = nullptr;
  }
  return 0;
}

constexpr AudioOutput kFingerprintOutput = {FingerprintOutputOpen, FingerprintOutputGetFormats,
                                            FingerprintOutputPlay, FingerprintOutputClose};

}  // namespace

void DecoderInit() { Mpg123PlayerInit(); }

void DecoderExit() { Mpg123PlayerExit(); }

int GenerateFingerprint(const std::string& path, uint8_t* out, int32_t duration) {
  g_duration = duration;
  if (duration == 0) {
    ConsoleWrite("Zero duration!\n");
    return 0;
  }
  g_status = 0;
  std::memset(out, 0, kFingerprintDataSize);
  g_output = out;
  Mpg123PlayFile(path, kFingerprintOutput);
  if (g_status == FingerprintGetSize()) return g_status;
  ConsolePrintf(
      "\n-----------------------------------------\nGeneration of fingerprint failed! (%d)\nIt might be too short! "
      "(%d vs min 9000)\n-----------------------------------------\n\n",
      g_status, duration);
  if (g_context != nullptr) ConsoleWrite("decoder did not call close\n");
  return 0;
}
