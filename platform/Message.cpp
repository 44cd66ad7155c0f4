#include "platform/Message.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Console.h"

namespace {

void WriteBox(std::string_view title, std::string_view text) {
  std::string line(title);
  line += ": ";
  line += text;
  // A box's text may end in its own line break; the console line ends once.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  ConsoleWrite(line);
}

// The first non-blank character of the next input line, -1 at the end of input.
int ReadAnswerLine() {
  int first = -1;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    if (first < 0 && c != ' ' && c != '\t' && c != '\r') first = c;
  }
  return first;
}

}  // namespace

void ShowMessage(std::string_view title, std::string_view text) {
  WriteBox(title, text);
  ConsoleWrite("\n");
  ConsoleFlush();
}

MessageAnswer AskYesNo(std::string_view title, std::string_view text, MessageAnswer defaultAnswer) {
  WriteBox(title, text);
  ConsoleWrite(" [y/n] ");
  MessageAnswer answer = defaultAnswer;
  if (isatty(STDIN_FILENO)) {
    ConsoleFlush();
    const int c = ReadAnswerLine();
    if (c == 'y' || c == 'Y') answer = MessageAnswer::Yes;
    if (c == 'n' || c == 'N') answer = MessageAnswer::No;
  } else {
    ConsoleWrite(answer == MessageAnswer::Yes ? "y\n" : "n\n");
  }
  ConsoleFlush();
  return answer;
}
