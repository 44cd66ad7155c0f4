#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes `content` to the relative path (folders created) and returns the full path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);

// A file at the end of a path longer than the system's 4,096 bytes, made in `folder`
// step by step (no call that takes a path can name it), and a descriptor open on it
// for reading. Removed, with its folders, with the object.
class LongPathFile {
 public:
  LongPathFile(const std::string& folder, const std::string& name, const std::string& content);
  ~LongPathFile();
  LongPathFile(const LongPathFile&) = delete;
  LongPathFile& operator=(const LongPathFile&) = delete;
  int descriptor() const { return descriptor_; }  // -1 when it could not be made
  size_t pathLength() const { return pathLength_; }

 private:
  std::string name_;
  std::vector<int> folders_;  // the folder and each step below it, open
  int descriptor_ = -1;
  size_t pathLength_ = 0;
};

// The full path of a file of tests/fixtures.
std::string FixturePath(const std::string& name);
// A fixture's file name as a test name: every character but a letter or digit becomes '_'.
std::string TestNameOfFixture(std::string name);

struct RunResult {
  int exitCode = -1;     // -1 when killed by a signal or timed out
  bool timedOut = false;
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunRequest {
  std::vector<std::string> args;  // without the program itself
  std::string cwd;                // empty: the test's working folder
  std::string input;              // standard input (closed after it)
  std::vector<std::string> env;   // extra NAME=VALUE entries
  int timeoutMs = 60000;
  // Standard output is a pipe whose reader has already gone (`... | head` once head
  // is done): every write to it fails. Nothing is collected in RunResult::out.
  bool outputClosed = false;
  // Standard descriptors (0, 1, 2) closed when the program starts, as `<&-`, `>&-` and
  // `2>&-` leave them; nothing is fed to or collected from those.
  std::vector<int> closedStreams;
  // Above 0: the program starts with its standard descriptors alone open and may open
  // none numbered this or higher, as after `ulimit -n` in a shell.
  int openFileLimit = 0;
  // Descriptors the program starts with, by their number there, each a copy of a
  // descriptor of the caller, as `< file` and `3< file` give them: 0 takes the place
  // of the input pipe.
  std::map<int, int> descriptors;
};

// The kestro binary of this build.
std::string KestroPath();

// Runs a program to its end (or kills it after the time-out) and collects its output.
RunResult Run(const std::string& program, const RunRequest& request);
inline RunResult RunKestro(const RunRequest& request) { return Run(KestroPath(), request); }

// Starts a program in the background with its output going to `outFile`.
pid_t Start(const std::string& program, const RunRequest& request, const std::string& outFile);
// Kills a started program and reaps it.
void Stop(pid_t pid);
// Waits for a started program to end: its exit code, or -1 when it was killed by a
// signal or (after the time-out) by us.
int WaitForExit(pid_t pid, int timeoutMs);

// The started program's own child processes that are alive (not yet ended), as /proc
// lists them.
std::vector<pid_t> LiveChildren(pid_t parent);
// What each open descriptor of the process names (a path, "socket:[...]", ...), by
// its number, as /proc lists them.
std::map<int, std::string> Descriptors(pid_t pid);
// Whether the process has the file open (one of its descriptors names that path).
bool HoldsOpen(pid_t pid, const std::string& file);

// Drops the file's pages from the page cache; false when any of them stays (a file
// system in memory keeps them all, for one).
bool DropFromPageCache(const std::string& path);

// What `rhash --printf=FORMAT FILE` prints: the oracle for every hash text.
std::string Rhash(const std::string& format, const std::string& file);

// The text with every line feed stored as CR LF, as the run files hold it.
std::string WithCrLf(const std::string& text);

// The text with every `from` in it replaced by `to`, left to right.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// iconv's verdict: the file is valid UTF-8.
bool IsUtf8File(const std::string& path);

// The last line of a text (without its line feed).
std::string LastLine(const std::string& text);

}  // namespace testsupport
