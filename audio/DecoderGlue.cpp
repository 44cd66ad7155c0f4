#include "audio/DecoderGlue.h"

#include <mpg123.h>

namespace {
bool g_decoderStarted = false;
}

void DecoderInit() {
  if (!g_decoderStarted) g_decoderStarted = mpg123_init() == MPG123_OK;
}

void DecoderExit() {
  if (!g_decoderStarted) return;
  mpg123_exit();
  g_decoderStarted = false;
}
