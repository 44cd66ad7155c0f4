#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "tests/udp/TestServer.h"

// A run of kestro in which a file is replaced at a moment the test server picks: once
// the server has received `datagrams` datagrams, the last of which has its answer held
// back (TestServer::Reply::Held), `replacement` is renamed over `path` and the answer
// is let go. The program waits for that answer, so the change lands before its next
// step, whatever the machine's load. XDG_CONFIG_HOME is the folder given; the result
// is everything the program printed.
std::string RunKestroReplacingFile(TestServer& server, const std::string& configHome,
                                   const std::vector<std::string>& args, size_t datagrams,
                                   const std::string& replacement, const std::string& path);
