#include "audio/Mpg123Player.h"

#include <mpg123.h>

namespace {

bool g_started = false;

struct Handle {
  mpg123_handle* h = nullptr;
  ~Handle() {
    if (h != nullptr) {
      mpg123_close(h);
      mpg123_delete(h);
    }
  }
};

// Quiet (the library would write to standard error), without gapless trimming (it
// drops samples at both ends), and signed 16-bit at any rate and channel count.
bool Configure(mpg123_handle* h) {
  if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK) return false;
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  if (mpg123_format_none(h) != MPG123_OK) return false;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return true;
}

}  // namespace

bool Mpg123PlayerInit() {
  if (!g_started) g_started = mpg123_init() == MPG123_OK;
  return g_started;
}

void Mpg123PlayerExit() {
  if (!g_started) return;
  mpg123_exit();
  g_started = false;
}

bool Mpg123PlayFile(const std::string& path, const AudioOutput& output) {
  if (!g_started) return false;
  AudioInfo probe;
  if (output.getFormats(probe) != kAudioFormatSigned16) return false;
  int error = MPG123_OK;
  Handle handle;
  handle.h = mpg123_new(nullptr, &error);
  if (handle.h == nullptr || !Configure(handle.h)) return false;
  if (mpg123_open(handle.h, path.c_str()) != MPG123_OK) return false;

  AudioInfo info;
  bool opened = false;
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int result = mpg123_decode_frame(handle.h, &frame, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      if (mpg123_getformat(handle.h, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16)
        break;
      if (opened) {
        // The fingerprint is of one stream: a change of rate or channels ends it.
        if (rate != info.sampleRate || channels != info.channels) break;
        continue;
      }
      info.sampleRate = static_cast<int>(rate);
      info.channels = channels;
      if (output.open(info) != 0) return true;
      opened = true;
      continue;
    }
    if (result != MPG123_OK) break;  // the end, or an error the library could not pass over
    if (bytes == 0) continue;
    if (!opened) break;
    if (output.play(info, audio, bytes) != 0) break;
  }
  if (opened) output.close(info);
  return true;
}
