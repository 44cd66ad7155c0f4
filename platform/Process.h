#pragma once
#include <string>
#include <vector>

// Starts a program found through PATH with the given argument vector (no shell),
// detached: its own session, standard streams on /dev/null, not waited for, and
// never left behind as a zombie. It starts as from a fresh shell: no signal blocked,
// and none of the signals this program ignores for itself ignored there. True when
// the program was started; nothing is printed either way.
bool StartDetached(const std::vector<std::string>& argv);
