#include <string>

#include "audio/DecoderGlue.h"
#include "driver/CommandLine.h"
#include "driver/Settings.h"
#include "media/MediaInfoStartup.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/Runtime.h"
#include "udp/UdpApi.h"

// The exit code is always 0: a run's outcome is its last line.
int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream would hand its number to the
  // first run file, media file or worker socket.
  OpenClosedStandardStreams();
  Settings settings;
  InitSettings(settings);
  const std::string libraryVersion = MediaInfoStartup();

  const std::string message = RunCommandLine(settings, argc, argv);
  ConsoleWrite(message);
  ConsoleWrite(ResultLineSuffix(libraryVersion));
  ConsoleFlush();

  UdpApiShutdown();
  if (settings.ring.bufferCount > 2) FreeReadBufferRing(settings.ring);
  DecoderExit();
  settings.fingerprintBuffer.reset();
  if (settings.pauseAtEnd) PauseForKey();
  return 0;
}
