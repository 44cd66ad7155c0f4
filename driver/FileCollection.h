#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/Settings.h"

using FileFilter = bool (*)(const std::string& path);

// Appends to `out` the pieces of `text` between any of the delimiter characters;
// without keepEmpty, empty pieces are dropped.
void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters,
                 bool keepEmpty);

// A path that names a file is listed as it is; a folder is walked for files whose
// extension is in the list, that the filter keeps and that pass the write test. An
// empty path names nothing (it is neither the root nor the working folder).
void CollectFiles(std::vector<std::string>& list, const std::vector<std::string>& extensions,
                  std::string path, bool recurse, FileFilter filter);

// The done set of the run: every line of the done file and every path listed so far.
void CreateDoneSet();
void FreeDoneSet();
// Inserts every line of a done file's content (decoded by its byte-order mark).
void LoadDoneSet(std::string_view fileContent);
// Reads the run's done file, when one is open, into the done set. A file that cannot
// be read adds nothing; one that is no regular file or is larger than the limit
// gives the message that ends the run.
std::optional<std::string> LoadDoneFile(RunFile& doneFile);
bool IsNotDone(const std::string& path);
void MarkListedDone(const std::vector<std::string>& list);

// A done file's bytes as UTF-8: UTF-8 with or without a byte-order mark, UTF-16 LE or BE.
std::string DecodeDoneFileText(std::string_view bytes);

// Ascending order of the paths' UTF-16 code units.
void SortFileList(std::vector<std::string>& list);

// The files under the run's paths that are not done yet, in sorted order, each now
// marked done: what the file loop and every round of the monitor loop process.
void CollectNewFiles(const RunOptions& options, const std::vector<std::string>& extensions,
                     std::vector<std::string>& list);

// The second half of the run: done set, collection, the file loop and the monitor
// loop. Closes the run files and returns the result text.
std::string CollectAndProcess(Settings& settings, const RunOptions& options);
