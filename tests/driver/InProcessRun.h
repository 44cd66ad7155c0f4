#pragma once
#include <string>
#include <vector>

// The file loop in this process, set up as a command line sets it up: `options` go
// through the program's own option parser ("-9", "-1w", "-done:PATH", "-bsize:1024:1"
// ...), and `list` goes to the loop as the collection would hand it over. The run files
// are closed when it returns. What the loop printed.
//
// The options must not ask anything ("-z" reads its answer from standard input): the
// tests that need the question run the real binary.
std::string RunFileLoop(const std::vector<std::string>& options, const std::vector<std::string>& list);
