#pragma once
#include <atomic>

// A seam for the tests: makes the n-th thread start of HashFileThreaded fail
// (1 read, 2 progress hashing, 3 plain hashing; 0 none).
namespace file_hash_testing {
extern std::atomic<int> failThreadStart;
}
