/*
 * Builds and shows the text of a CMPAException. The constructor keeps the code, the optional file
 * and function names and, when asked, a system error number. BuildMessage joins these with the
 * code's fixed text and the system's description.
 */
#include "audio/MPAException.h"

#include <cerrno>
#include <iterator>

#include "platform/Message.h"
#include "platform/Runtime.h"

namespace {

// In the order of the error codes.
constexpr const char* kErrorTexts[] = {
    "Can't open the file.",
    "Can't set file position.",
    "Can't read from file.",
    "Reached end of buffer.",
    "No VBR Header found.",
    "Incomplete VBR Header.",
    "No subsequent frame found within tolerance range.",
    "No frame found.",
    "HeaderCorrupt",
    "Free Bitrate currently not supported",
    "Incompatible Header",
    "Corrupt Lyrics3 Tag",
};

}  // namespace

CMPAException::CMPAException(ErrorID code, const char* fileName, const char* functionName,
                             bool systemError, int errorNumber)
    : code_(code), hasSystemError_(systemError) {
  // errno is read at construction, before a later call can overwrite it.
  if (systemError) systemError_ = errorNumber >= 0 ? errorNumber : errno;
  if (fileName != nullptr) fileName_ = fileName;
  if (functionName != nullptr) functionName_ = functionName;
}

std::string CMPAException::BuildMessage() const {
  std::string text;
  if (functionName_) text += *functionName_ + ": ";
  if (fileName_) text += "'" + *fileName_ + "'\n";
  const auto index = static_cast<size_t>(code_);
  // A code outside the table adds no text instead of reading past the end.
  if (index < std::size(kErrorTexts)) text += kErrorTexts[index];
  if (hasSystemError_) {
    const std::string system = SystemErrorText(systemError_);
    if (!system.empty()) text += "\n" + system;
  }
  return text;
}

// The `::` calls the global message function, not this member.
void CMPAException::ShowMessage() const { ::ShowMessage("MPAFile Error", BuildMessage()); }
