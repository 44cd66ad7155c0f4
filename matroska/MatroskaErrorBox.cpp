/*
 * Builds the text of the parse error box from the exception being handled and the method's name
 * and line, and turns the user's Yes or No into whether the caller rethrows.
 */
#include "matroska/MatroskaErrorBox.h"

#include <exception>
#include <string>

#include "platform/Message.h"

namespace {

std::string PlaceText(const MatroskaParseMethod& method) {
  return std::string("File: .\\MatroskaUtils\nFunction: MatroskaInfoParser::") + method.name +
         "\nLine:" + std::to_string(method.line) + "\nTry to generate bug report?";
}

// The text of the exception being handled, or null when it carries none.
std::string CurrentErrorText(bool& hasText) {
  hasText = false;
  try {
    // Rethrowing the active exception sorts it by type; called outside a catch block, this would
    // terminate the program.
    throw;
  } catch (const std::exception& e) {
    hasText = true;
    return e.what();
  } catch (...) {
  }
  return {};
}

}  // namespace

bool ReportParseError(const MatroskaParseMethod& method) {
  bool hasText = false;
  const std::string what = CurrentErrorText(hasText);
  const std::string text = hasText ? "Exception: " + what + "\n" + PlaceText(method)
                                   : "Unhandled Exception,\n" + PlaceText(method);
  return AskYesNo("Error", text, MessageAnswer::No) == MessageAnswer::Yes;
}
