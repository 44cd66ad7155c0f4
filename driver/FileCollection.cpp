/*
 * Builds the list of files a run processes and keeps the run's done set, which holds every path
 * already done or listed. CollectAndProcess creates the set, loads the done file into it and
 * splits the extension list. CollectNewFiles then walks each path with IsNotDone as the filter,
 * marks what it found as done and sorts it, and the file loop and later the monitor loop take that
 * list. The set is a module global: CreateDoneSet must run before any IsNotDone, LoadDoneSet or
 * MarkListedDone call, and every return of CollectAndProcess frees it.
 */
#include "driver/FileCollection.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "KestroConfig.h"
#include "driver/FileLoop.h"
#include "driver/MonitorLoop.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {
// The filter function takes only the path, so the set is reachable from the module.
std::unique_ptr<std::unordered_set<std::string>> g_doneSet;
}  // namespace

void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters,
                 bool keepEmpty) {
  size_t start = 0;
  while (true) {
    const size_t stop = text.find_first_of(delimiters, start);
    // At npos, substr takes the rest of the text. For example, "mkv,,mp4" split on "," gives
    // "mkv", then "" (kept only with keepEmpty), then "mp4".
    const std::string_view piece = text.substr(start, stop == std::string_view::npos ? stop : stop - start);
    if (stop == std::string_view::npos) {
      // The piece after the last delimiter is dropped when empty even with keepEmpty, so "a,"
      // gives just "a".
      if (!piece.empty()) out.emplace_back(piece);
      return;
    }
    if (keepEmpty || !piece.empty()) out.emplace_back(piece);
    start = stop + 1;
  }
}

namespace {

bool HasListedExtension(const std::string& fullPath, const std::vector<std::string>& extensions) {
  const size_t dot = fullPath.rfind('.');
  // The search runs over the whole path, so a dotless file in a folder with a dot yields a piece
  // containing '/', which matches no listed extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == fullPath.size()) return false;
  // Only the file's extension is lower-cased, so "MKV" matches a listed "mkv".
  const std::string extension = AsciiLower(std::string_view(fullPath).substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

}  // namespace

void CollectFiles(std::vector<std::string>& list, const std::vector<std::string>& extensions,
                  std::string path, bool recurse, FileFilter filter) {
  // Walked as a folder, "" would become "/": an empty variable must not reach the root.
  if (path.empty()) return;
  const EntryKind kind = LookUpEntry(path);
  // A path that exists and is not a folder is listed without the extension test, the filter or the
  // write test. A missing path falls through to the folder walk.
  if (kind != EntryKind::None && kind != EntryKind::Folder) {
    MakeAbsolutePath(path);
    list.push_back(std::move(path));
    return;
  }
  // The slash lets each entry name be joined as path + name.
  if (path.back() != '/') path += '/';
  ForEachFolderEntry(path, [&](const std::string& name, EntryKind entryKind) {
    std::string full = path + name;
    if (entryKind == EntryKind::Folder) {
      if (recurse) CollectFiles(list, extensions, std::move(full), recurse, filter);
      return;
    }
    // Entries that are neither folders nor files are skipped.
    if (entryKind != EntryKind::File || !HasListedExtension(full, extensions)) return;
    // The path is made absolute before the filter, so the done set is looked up with the same
    // absolute paths the file loop writes to the done file.
    MakeAbsolutePath(full);
    if (filter != nullptr && !filter(full)) return;
    // Only files the filter keeps reach the write test.
    if (PassesWriteTest(full)) list.push_back(std::move(full));
  });
}

std::string DecodeDoneFileText(std::string_view bytes) {
  auto has = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  const bool little = has("\xFF\xFE");
  if (little || has("\xFE\xFF")) {
    std::u16string units;
    // Reading starts after the two-byte mark, and an odd last byte is ignored. For example, FF FE
    // 41 00 gives lo 0x41 and hi 0, which is "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      units += static_cast<char16_t>(hi << 8 | lo);
    }
    std::string out;
    AppendUtf16AsUtf8(units, out);
    return out;
  }
  // A UTF-8 mark is stripped; text without a mark is returned unchanged.
  if (has("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return std::string(bytes);
}

void CreateDoneSet() { g_doneSet = std::make_unique<std::unordered_set<std::string>>(100); }

void FreeDoneSet() { g_doneSet.reset(); }

void LoadDoneSet(std::string_view fileContent) {
  std::vector<std::string> lines;
  // Splitting on both '\r' and '\n' without empty pieces handles CRLF and LF endings, and blank
  // lines add nothing.
  SplitString(DecodeDoneFileText(fileContent), lines, "\r\n", false);
  for (std::string& line : lines) g_doneSet->insert(std::move(line));
}

std::optional<std::string> LoadDoneFile(RunFile& doneFile) {
  // A device or FIFO would be read for ever; a huge file would be held in memory whole.
  if (!doneFile.IsRegularFile()) return "The \"done\" file is not a regular file.";
  // The size is tested before reading, and ReadAll is capped at the same limit. A failed read adds
  // nothing and the run goes on.
  constexpr int64_t limit = kestro_config::kMaxDoneFileBytes;
  if (doneFile.Size() > limit)
    return "The \"done\" file is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB.";
  std::string content;
  if (doneFile.ReadAll(content, static_cast<size_t>(limit))) LoadDoneSet(content);
  return std::nullopt;
}

bool IsNotDone(const std::string& path) { return g_doneSet->count(path) == 0; }

void MarkListedDone(const std::vector<std::string>& list) {
  for (const std::string& path : list)
    if (IsNotDone(path)) g_doneSet->insert(path);
}

void CollectNewFiles(const RunOptions& options, const std::vector<std::string>& extensions,
                     std::vector<std::string>& list) {
  for (const std::string& path : options.paths)
    CollectFiles(list, extensions, path, options.recurse, IsNotDone);
  // Marking the list means later monitor rounds skip these files, even before the file loop writes
  // them to the done file.
  MarkListedDone(list);
  SortFileList(list);
}

void SortFileList(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end(),
            [](const std::string& a, const std::string& b) { return CompareUtf16Order(a, b) < 0; });
}

std::string CollectAndProcess(Settings& settings, const RunOptions& options) {
  CreateDoneSet();
  // A done file is optional; without one the set starts empty.
  if (settings.doneFile) {
    if (std::optional<std::string> message = LoadDoneFile(*settings.doneFile)) {
      FreeDoneSet();
      return *message;
    }
  }
  std::vector<std::string> extensions;
  // An empty list, or one made only of commas, leaves no extensions and ends the run below.
  if (!options.extensionList.empty()) SplitString(options.extensionList, extensions, ",", false);
  if (extensions.empty()) {
    FreeDoneSet();
    return "No extensions defined.";
  }

  std::vector<std::string> list;
  CollectNewFiles(options, extensions, list);
  // This is taken before processing, so a first pass that lists files counts as found even if the
  // file loop then fails.
  const bool found = !list.empty();

  bool foundLater = false;
  // The monitor loop runs only when the first pass ended without a failed report and a sleep time
  // was given.
  if (ProcessFiles(settings, list) && options.monitorSleepMs != 0)
    foundLater = MonitorFolders(settings, options, extensions);

  settings.logFile.reset();
  settings.exportFile.reset();
  settings.doneFile.reset();
  FreeDoneSet();
  // "No files found." appears only when neither pass listed a file; otherwise the result depends
  // on fullParse alone.
  if (!found && !foundLater) return "No files found.";
  return settings.fullParse ? "OK" : "SKIP MODE";
}
