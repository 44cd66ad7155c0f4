#include "media/MediaInfoAnalysis.h"

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "KestroConfig.h"
#include "media/MediaInfoFieldSource.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

std::string FieldByName(MediaInfoLib::MediaInfo& info, MediaInfoLib::stream_t kind, size_t number,
                        std::string_view name) {
  ZenLib::Ztring key;
  key.From_UTF8(std::string(name));
  ZenLib::Ztring value = info.Get(kind, number, key, MediaInfoLib::Info_Text, MediaInfoLib::Info_Name);
  return value.To_UTF8();
}

void TakeStream(MediaInfoLib::MediaInfo& info, MediaInfoLib::stream_t kind, size_t number,
                MediaInfoSnapshot::Stream& stream) {
  // Asked by name, as the fill would ask, empty answers too. The library's whole list
  // of a stream's fields would cost more than the analysis of a small file, and it
  // lacks the older names the library still answers.
  for (std::string_view name : kFieldsTakenByName)
    MediaInfoSnapshot::AddField(stream, std::string(name), FieldByName(info, kind, number, name));
}

// The library's fields of the file it opens by `openPath`. `completeName`, when
// given, is the name the program was given for it, which the fill reads the file by
// again (the library's own is that of the link it was handed).
MediaInfoSnapshot Snapshot(const std::string& openPath, const std::string* completeName) {
  MediaInfoSnapshot snapshot;
  MediaInfoLib::MediaInfo info;
  ZenLib::Ztring path;
  path.From_UTF8(openPath);
  if (info.Open(path) != 1) return snapshot;
  for (int kind = 0; kind < MediaInfoSnapshot::kKinds; ++kind) {
    const auto libraryKind = static_cast<MediaInfoLib::stream_t>(kind);
    const size_t streams = info.Count_Get(libraryKind);
    for (size_t number = 0; number < streams; ++number) {
      MediaInfoSnapshot::Stream& stream = snapshot.AddStream(kind);
      // A stream keeps the first value of a name: this one comes before the library's.
      if (completeName != nullptr && kind == 0 && number == 0)
        MediaInfoSnapshot::AddField(stream, "CompleteName", *completeName);
      TakeStream(info, libraryKind, number, stream);
    }
  }
  return snapshot;
}

// A request: the path, a NUL (no path holds one) and the identity of the file opened
// here by that path; for a descriptor name then a NUL and the private folder in which
// the worker names the descriptor it is handed with the request.
struct Request {
  std::string path;
  FileIdentity file;
  std::optional<std::string> folder;
};

std::string Serialize(const Request& request) {
  const FileIdentity& file = request.file;
  char identity[192];
  std::snprintf(identity, sizeof identity, "%llu %llu %lld %lld %lld %lld %lld",
                static_cast<unsigned long long>(file.device), static_cast<unsigned long long>(file.inode),
                static_cast<long long>(file.size), static_cast<long long>(file.modified.seconds),
                static_cast<long long>(file.modified.nanoseconds), static_cast<long long>(file.changed.seconds),
                static_cast<long long>(file.changed.nanoseconds));
  std::string bytes = request.path + '\0' + identity;
  if (request.folder) bytes += '\0' + *request.folder;
  return bytes;
}

std::optional<FileIdentity> ParseIdentity(std::string_view text) {
  FileIdentity file;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  auto take = [&](auto& value) {
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || (next != end && *next != ' ')) return false;
    at = next == end ? end : next + 1;
    return true;
  };
  if (!take(file.device) || !take(file.inode) || !take(file.size) || !take(file.modified.seconds) ||
      !take(file.modified.nanoseconds) || !take(file.changed.seconds) || !take(file.changed.nanoseconds) ||
      at != end)
    return std::nullopt;
  return file;
}

std::optional<Request> ParseRequest(std::string_view bytes) {
  const size_t mark = bytes.find('\0');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = bytes.substr(mark + 1);
  const size_t folderMark = rest.find('\0');
  const std::optional<FileIdentity> file = ParseIdentity(rest.substr(0, folderMark));
  if (!file) return std::nullopt;
  Request request{std::string(bytes.substr(0, mark)), *file, std::nullopt};
  if (folderMark != std::string_view::npos) request.folder = std::string(rest.substr(folderMark + 1));
  return request;
}

// What the library is in the worker: the tests put their own work in its place.
using LibraryCall = std::function<std::string(const std::string& openPath, const std::string* completeName)>;

// The worker's side. The library runs only on the file the request was made for: by a
// path, when the worker's own open of it gives that file (a name that means another
// file here, or none, is not read); by a descriptor name, through a link whose name is
// the last step of the file's own name, to the worker's copy of the descriptor, so
// that the library judges the file by its own name as it would by its path. A
// descriptor lost on the way, a file whose name the system cannot give, a /proc that
// does not give the file back, or another file, leaves the file unread.
std::optional<std::string> ServeRequest(std::string_view bytes, int descriptor, const LibraryCall& library) {
  const std::optional<Request> request = ParseRequest(bytes);
  if (!request) return std::nullopt;
  if (!request->folder) {
    if (OpenedIdentity(request->path) != request->file) return std::nullopt;
    return library(request->path, nullptr);
  }
  if (descriptor < 0) return std::nullopt;
  const DescriptorLink link(*request->folder, FileNamePart(DescriptorFileName(descriptor)), descriptor);
  if (link.Path().empty() || OpenedIdentity(link.Path()) != request->file) return std::nullopt;
  return library(link.Path(), &request->path);
}

constexpr const char* kDescriptorNotReachedLine =
    "Analysis stopped: the media library could not open the file that the descriptor names\n";
constexpr const char* kPathNotReachedLine =
    "Analysis stopped: the media library could not open the file that the path names\n";

std::string g_handOverInstead;
std::string g_takeAsPlainPath;

MediaInfoAnalysis FromSnapshot(MediaInfoSnapshot fields) {
  MediaInfoAnalysis analysis;
  analysis.fields = std::move(fields);
  const bool recognised = MediaInfoFieldSource(analysis.fields).Recognised();
  analysis.status = recognised ? MediaInfoAnalysis::Status::Analysed : MediaInfoAnalysis::Status::NotRecognised;
  return analysis;
}

std::string Line(const char* format, long long value) {
  char line[160];
  std::snprintf(line, sizeof line, format, value);
  return line;
}

std::string StopLine(const ChildResult& result, const ChildLimits& limits) {
  switch (result.outcome) {
    case ChildOutcome::CpuLimit:
      return Line("Analysis stopped: the media library used more than %lld s of CPU time\n", limits.cpuSeconds);
    case ChildOutcome::MemoryLimit:
      return Line("Analysis stopped: the media library needed more than %lld MiB of memory\n",
                  limits.memoryBytes / kMiB);
    case ChildOutcome::WallLimit:
      return Line("Analysis stopped: the media library took more than %lld s\n", limits.wallMilliseconds / 1000);
    case ChildOutcome::ResultTooLarge:
      return Line("Analysis stopped: the media library gave more than %lld MiB of fields\n",
                  static_cast<long long>(limits.resultBytes) / kMiB);
    case ChildOutcome::Crashed:
      return Line("Analysis stopped: the media library crashed (signal %lld)\n", result.detail);
    case ChildOutcome::NotStarted:
      return "Analysis stopped: no process for the media library could be started (" +
             std::string(std::strerror(result.detail)) + ")\n";
    case ChildOutcome::Failed:
    case ChildOutcome::Finished:
    case ChildOutcome::NotReached:
      break;
  }
  return "Analysis stopped: the media library ended without a result\n";
}

}  // namespace

MediaInfoSnapshot SnapshotOfFile(const std::string& fullPath) { return Snapshot(fullPath, nullptr); }

MediaInfoAnalysis AnalyseInProcess(const std::string& fullPath) { return FromSnapshot(SnapshotOfFile(fullPath)); }

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits)
    : limits_(limits),
      worker_(
          limits,
          [](std::string_view request, int descriptor) {
            return ServeRequest(request, descriptor, [](const std::string& openPath, const std::string* completeName) {
              return Snapshot(openPath, completeName).Serialize();
            });
          },
          kestro_config::kMediaLibraryCallsPerWorker) {}

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits, BoundedWorker::Work work)
    : limits_(limits),
      worker_(
          limits,
          [work = std::move(work)](std::string_view request, int descriptor) {
            return ServeRequest(request, descriptor,
                                [&work](const std::string& openPath, const std::string*) { return work(openPath); });
          },
          kestro_config::kMediaLibraryCallsPerWorker) {}

bool MediaInfoWorker::SendFor(const std::string& fullPath) {
  // Opened as the file loop's readers open it: while the loop holds the path, only the
  // file it opened opens, and its identity goes with the request.
  std::FILE* file = OpenFileForReading(fullPath);
  const std::optional<FileIdentity> identity = file != nullptr ? OpenFileIdentity(file) : std::nullopt;
  descriptorName_ = fullPath != g_takeAsPlainPath && IsOwnDescriptorName(fullPath);
  bool sent = false;
  if (identity && !descriptorName_) {
    worker_.Send(Serialize(Request{fullPath, *identity, std::nullopt}));
    sent = true;
  } else if (identity) {
    std::FILE* handed = g_handOverInstead.empty() ? file : OpenFileForReading(g_handOverInstead);
    const std::string& folder = folder_.Path();
    if (handed != nullptr && !folder.empty()) {
      worker_.Send(Serialize(Request{fullPath, *identity, folder}), fileno(handed));
      sent = true;
    }
    // The worker has its own copy now.
    if (handed != nullptr && handed != file) std::fclose(handed);
  }
  if (!sent) worker_.DropPending();
  if (file != nullptr) std::fclose(file);
  return sent;
}

void MediaInfoWorker::Prefetch(const std::string& fullPath) {
  if (worker_.Pending() && prefetched_ == fullPath) return;
  prefetched_ = SendFor(fullPath) ? fullPath : std::string();
}

void MediaInfoWorker::Drop() {
  prefetched_.clear();
  worker_.DropPending();
  folder_.Remove();
}

MediaInfoAnalysis MediaInfoWorker::Analyse(const std::string& fullPath) {
  const bool prefetched = worker_.Pending() && prefetched_ == fullPath;
  prefetched_.clear();
  const auto call = [this, &fullPath] {
    if (SendFor(fullPath)) return worker_.Collect();
    ChildResult notSent;
    notSent.outcome = ChildOutcome::NotReached;
    return notSent;
  };
  ChildResult result = prefetched ? worker_.Collect() : call();
  // The worker that crashed is gone; the call starts a fresh one.
  if (result.outcome == ChildOutcome::Crashed) result = call();
  folder_.Remove();
  // No worker could be made (out of processes or descriptors, say), or the library
  // could not be given the file opened here: the library never saw the file, so
  // nothing is known of it, and a later run may well analyse it.
  if (result.outcome == ChildOutcome::NotReached || result.outcome == ChildOutcome::NotStarted) {
    MediaInfoAnalysis notReached;
    notReached.status = MediaInfoAnalysis::Status::NotReached;
    if (result.outcome == ChildOutcome::NotStarted)
      notReached.stopLine = StopLine(result, limits_);
    else
      notReached.stopLine = descriptorName_ ? kDescriptorNotReachedLine : kPathNotReachedLine;
    return notReached;
  }
  std::optional<MediaInfoSnapshot> fields;
  if (result.outcome == ChildOutcome::Finished) fields = MediaInfoSnapshot::Parse(result.bytes);
  if (!fields) {
    MediaInfoAnalysis stopped;
    stopped.status = MediaInfoAnalysis::Status::Stopped;
    stopped.stopLine = StopLine(result, limits_);
    return stopped;
  }
  return FromSnapshot(std::move(*fields));
}

MediaInfoWorker& ProgramMediaInfoWorker() {
  static MediaInfoWorker worker([] {
    ChildLimits limits;
    limits.cpuSeconds = kestro_config::kMediaLibraryCpuSeconds;
    limits.memoryBytes = kestro_config::kMediaLibraryMemoryBytes;
    limits.wallMilliseconds = kestro_config::kMediaLibraryWallSeconds * 1000;
    limits.resultBytes = kestro_config::kMediaLibraryResultBytes;
    return limits;
  }());
  return worker;
}

namespace media_info_testing {

void HandOverInstead(const std::string& path) { g_handOverInstead = path; }

void TakeAsPlainPath(const std::string& path) { g_takeAsPlainPath = path; }

}  // namespace media_info_testing
