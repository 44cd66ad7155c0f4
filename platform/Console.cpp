/*
 * Sets up the console's character handling and writes text through stdout, whose stdio buffer
 * holds output until ConsoleFlush or stdio itself flushes it.
 */
#include "platform/Console.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <signal.h>

void InitConsoleLocale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  const char* codeset = chosen != nullptr ? nl_langinfo(CODESET) : nullptr;
  // When the environment's locale fails or is not UTF-8, C.UTF-8 is tried; that call's result goes
  // unchecked.
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void IgnoreBrokenPipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // A write to a closed pipe then fails with EPIPE instead of ending the process.
  sigaction(SIGPIPE, &action, nullptr);
}

void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void ConsoleFlush() { std::fflush(stdout); }
