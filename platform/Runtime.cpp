/*
 * Supplies the runtime services the program calls: a seeded 15-bit random generator held in one
 * global state, a monotonic millisecond clock, sleeping, reading answers from standard input,
 * local time text, error texts and wiping of secrets.
 */
#include "platform/Runtime.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Console.h"

namespace {
uint32_t g_randState = 1;
}

void RuntimeSrand(uint32_t seed) { g_randState = seed; }

int RuntimeRand() {
  g_randState = g_randState * 214013u + 2531011u;
  // Returns bits 16 to 30 of the state, so results stay in 0 to 32767.
  return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

uint32_t TickCount32() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // Truncating to 32 bits makes the count wrap every 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t milliseconds) {
  timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts nanosleep, it writes the time left into ts, so the loop sleeps only
  // the rest. For example, 1500 ms starts as {1 s, 500,000,000 ns}.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int ReadPromptChar() {
  int c;
  do {
    c = std::getchar();
  } while (c != EOF && std::isspace(c));
  return c == EOF ? -1 : c;
}

void PauseForKey() {
  if (!isatty(STDIN_FILENO)) return;
  ConsoleWrite("Press any key to continue . . . ");
  ConsoleFlush();
  termios saved;
  const bool haveTerm = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerm) {
    termios raw = saved;
    // With canonical mode and echo off, one key press reaches read at once and is not shown; VMIN
    // 1 with VTIME 0 waits for exactly one byte.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  char key;
  [[maybe_unused]] ssize_t got = read(STDIN_FILENO, &key, 1);
  if (haveTerm) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  ConsoleWrite("\n");
  ConsoleFlush();
}

std::string FormatLocalTime(const char* format) {
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char buffer[128];
  const size_t n = strftime(buffer, sizeof buffer, format, &local);
  // strftime gives 0 when the text does not fit in 128 bytes, so the result is then empty.
  return std::string(buffer, n);
}

std::string SystemErrorText(int errorNumber) {
  if (errorNumber == 0) return {};
  char buffer[256];
  // The GNU form may return a static text instead of filling the buffer.
  const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

void WipeSecret(void* data, size_t length) {
  if (data != nullptr && length > 0) explicit_bzero(data, length);
}
