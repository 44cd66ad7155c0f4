#include "platform/Message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TestSupport.h"

namespace {

template <typename F>
std::string Output(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Standard input from a file for the time of one test: never a terminal.
class FileAsInput {
 public:
  explicit FileAsInput(const std::string& content) : path_(dir_.Write("input", content)) {
    EXPECT_NE(std::freopen(path_.c_str(), "r", stdin), nullptr);
  }
  ~FileAsInput() { std::freopen("/dev/null", "r", stdin); }

 private:
  testsupport::TempDir dir_;
  std::string path_;
};

TEST(Message, ShowMessagePrintsOneLine) {
  EXPECT_EQ(Output([] { ShowMessage("MPAFile Error", "No frame found.\n"); }), "MPAFile Error: No frame found.\n");
}

// An unattended run is never held up: without a terminal the box is printed with the
// default as its answer, and the waiting input is left alone.
TEST(Message, AskYesNoWithoutATerminalAnswersTheDefaultAtOnce) {
  FileAsInput input("y\nn\n");
  MessageAnswer answer = MessageAnswer::Ok;
  EXPECT_EQ(Output([&] { answer = AskYesNo("Error", "Go on?", MessageAnswer::No); }), "Error: Go on? [y/n] n\n");
  EXPECT_EQ(answer, MessageAnswer::No);
  EXPECT_EQ(Output([&] { answer = AskYesNo("Error", "Go on?\n", MessageAnswer::Yes); }), "Error: Go on? [y/n] y\n");
  EXPECT_EQ(answer, MessageAnswer::Yes);
  EXPECT_EQ(std::getchar(), 'y') << "nothing of the input was read";
}

}  // namespace
