#pragma once
#include <string>
#include <vector>

// Starts a program found through PATH with the given argument vector (no shell),
// detached: its own session, standard streams on /dev/null, not waited for, and
// never left behind as a zombie. It starts as from a fresh shell: no signal blocked,
// and none of the signals this program ignores for itself ignored there. True when
// the program was started; nothing is printed either way.
bool StartDetached(const std::vector<std::string>& argv);

// Opens every standard stream (0, 1, 2) that was closed when the program started
// (`kestro ... <&- >&-`, as cron jobs, service managers and scripts do) on /dev/null:
// input for reading, the outputs for writing, none of them close-on-exec. Otherwise
// the first files and sockets the program opens would take those numbers, and the
// console's text would go into a run file or the media library's worker, which would
// also keep a run file as its standard error. Called before anything is opened; a
// stream stays closed only when /dev/null itself cannot be opened.
void OpenClosedStandardStreams();
