#pragma once
#include <string_view>

// What a message box of the Windows build asks, on a console that may have nobody in
// front of it. The text always goes to the console; an answer is read only when
// standard input is a terminal, so an unattended run is never held up.

enum class MessageAnswer { Ok, Yes, No };

// An information box: prints "<title>: <text>" on its own line. Never waits.
void ShowMessage(std::string_view title, std::string_view text);

// A Yes/No box. Prints the title and text with " [y/n] "; on a terminal reads an
// answer (y or n, case ignored; anything else or the end of input gives the
// default). Without a terminal the default is printed as the answer at once.
MessageAnswer AskYesNo(std::string_view title, std::string_view text, MessageAnswer defaultAnswer);
