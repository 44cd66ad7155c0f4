#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The 15-bit generator of the Windows runtime: results 0 to 32767. The random file
// order relies on that range.
void RuntimeSrand(uint32_t seed);
int RuntimeRand();

// Milliseconds since an arbitrary start, monotonic, wrapping at 32 bits.
uint32_t TickCount32();

void SleepMs(uint32_t milliseconds);

// Reads one character from standard input after skipping white space, as formatted
// single-character extraction does. -1 at the end of the input.
int ReadPromptChar();

// Waits for a key press when standard input is a terminal; otherwise returns at once,
// so that a script is never held up.
void PauseForKey();

// The system's text for an errno value; empty when it has none.
std::string SystemErrorText(int errorNumber);

// Overwrites memory that held a secret, in a way the compiler keeps.
void WipeSecret(void* data, size_t length);

// The local time formatted with strftime.
std::string FormatLocalTime(const char* format);
