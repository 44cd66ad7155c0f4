#pragma once
#include <string_view>

// The program's one output path: narrow UTF-8 bytes to standard output.
// Wide stdio is never used, so the stream's orientation cannot flip.

// Takes the character type from the environment; falls back to C.UTF-8 when the
// environment's codeset is not UTF-8. Numbers keep '.': nothing else is touched.
void InitConsoleLocale();

// A reader that went away (`kestro ... | head`) ends nothing: SIGPIPE is ignored,
// so writes to the closed pipe fail quietly and the run goes on to its end.
void IgnoreBrokenPipe();

// Writes are not checked: a console nobody reads loses the text, nothing else.
void ConsoleWrite(std::string_view text);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleFlush();
