#pragma once
#include <string_view>

// A seam for the benches and tests, not a setting of the program: which SHA-1 path
// every CSHA of the process uses from now on (see Sha1Paths in Sha1.h).
namespace sha1_testing {
// The named path; false, and nothing changes, when there is none of that name or this
// CPU cannot run it.
bool UsePath(std::string_view name);
// The first path this CPU runs, or with `shaExtensions` false the first that does not
// use the SHA extensions: what a CPU without them runs. Returns its name.
std::string_view UseBestPath(bool shaExtensions);
std::string_view PathInUse();
}  // namespace sha1_testing
