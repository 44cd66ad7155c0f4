#pragma once
#include <cstddef>
#include <string>

// A small player over the mp3 decoder library that hands decoded audio to output
// callbacks instead of a sound device. The library has no such front end of its own,
// so the order is ours and fixed: formats, then open before the first play, play for
// every decoded block, and close after every decode that opened the output, also
// after a stop.

// What the callbacks learn of the stream. A sample rate of -1 marks a probe.
struct AudioInfo {
  int sampleRate = -1;
  int channels = 0;
};

// The only sample format the player can deliver: interleaved signed 16-bit.
inline constexpr int kAudioFormatSigned16 = 0x110;

// The callbacks, each handed `user` first: the caller's state for this decode.
struct AudioOutput {
  int (*open)(void* user, AudioInfo& info);                                    // 0, or -1 to give up
  int (*getFormats)(void* user, AudioInfo& info);                              // kAudioFormatSigned16
  int (*play)(void* user, AudioInfo& info, const unsigned char* data, size_t bytes);  // 0 go on, -1 stop
  int (*close)(void* user, AudioInfo& info);                                   // 0
  void* user;
};

// Starts and stops the library for the whole run; true when it is usable.
bool Mpg123PlayerInit();
void Mpg123PlayerExit();

// Decodes the file into the callbacks until it ends, a play call stops it, the
// stream changes its rate or channel count, or the library reports an error.
// False when the file could not be decoded at all.
bool Mpg123PlayFile(const std::string& path, const AudioOutput& output);
