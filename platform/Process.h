#pragma once
#include <string>
#include <vector>

// Starts a program found through PATH with the given argument vector (no shell),
// detached: its own session, standard streams on /dev/null, not waited for, and
// never left behind as a zombie. Failures are silent.
void StartDetached(const std::vector<std::string>& argv);
