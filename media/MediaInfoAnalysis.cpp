#include "media/MediaInfoAnalysis.h"

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/FileName.h>
#include <ZenLib/Ztring.h>

#include <charconv>
#include <cstdio>
#include <cstring>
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

// The names of a file that the library reads through a descriptor: the path the
// program was given for it, and the file's own name, which the library's own rule
// (ZenLib's) takes the extension from.
struct NamedAs {
  std::string completeName;
  std::string ownName;
};

MediaInfoSnapshot Snapshot(const std::string& openPath, const NamedAs* names) {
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
      // A stream keeps the first value of a name: these come before the library's.
      if (names != nullptr && kind == 0 && number == 0) {
        ZenLib::Ztring own;
        own.From_UTF8(names->ownName);
        MediaInfoSnapshot::AddField(stream, "CompleteName", names->completeName);
        MediaInfoSnapshot::AddField(stream, "FileExtension", ZenLib::FileName(own).Extension_Get().To_UTF8());
      }
      TakeStream(info, libraryKind, number, stream);
    }
  }
  return snapshot;
}

// A request for a descriptor name: its path, a NUL (no path holds one) and the
// identity of the file handed over with it.
std::string DescriptorRequest(const std::string& fullPath, const FileIdentity& file) {
  char identity[192];
  std::snprintf(identity, sizeof identity, "%llu %llu %lld %lld %lld %lld %lld",
                static_cast<unsigned long long>(file.device), static_cast<unsigned long long>(file.inode),
                static_cast<long long>(file.size), static_cast<long long>(file.modified.seconds),
                static_cast<long long>(file.modified.nanoseconds), static_cast<long long>(file.changed.seconds),
                static_cast<long long>(file.changed.nanoseconds));
  return fullPath + '\0' + identity;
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

// What the worker gives for a file it could not open as the one it was handed (never
// a snapshot's bytes); a file that could not be handed over at all counts the same.
constexpr std::string_view kNotReached = "not reached";
constexpr const char* kNotReachedLine =
    "Analysis stopped: the media library could not open the file that the descriptor names\n";

// The worker's side. For a descriptor name, the library opens the worker's copy of
// the descriptor again by its name, and only when that open gives the file whose
// identity came with it: a descriptor lost on the way, a /proc that does not give the
// file back, or another file, leaves the file unread.
std::string AnalyseRequest(std::string_view request, int descriptor) {
  const size_t mark = request.find('\0');
  if (mark == std::string_view::npos) return SnapshotOfFile(std::string(request)).Serialize();
  const std::optional<FileIdentity> handed = ParseIdentity(request.substr(mark + 1));
  if (descriptor < 0 || !handed) return std::string(kNotReached);
  const std::string name = OwnDescriptorPath(descriptor);
  if (OpenedIdentity(name) != handed) return std::string(kNotReached);
  const NamedAs names{std::string(request.substr(0, mark)), DescriptorFileName(descriptor)};
  return Snapshot(name, &names).Serialize();
}

std::string g_handOverInstead;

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
      break;
  }
  return "Analysis stopped: the media library ended without a result\n";
}

}  // namespace

MediaInfoSnapshot SnapshotOfFile(const std::string& fullPath) { return Snapshot(fullPath, nullptr); }

MediaInfoAnalysis AnalyseInProcess(const std::string& fullPath) { return FromSnapshot(SnapshotOfFile(fullPath)); }

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits)
    : limits_(limits),
      worker_(limits, BoundedWorker::WorkOnDescriptor(AnalyseRequest), kestro_config::kMediaLibraryCallsPerWorker) {}

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits, BoundedWorker::Work work)
    : limits_(limits), worker_(limits, std::move(work), kestro_config::kMediaLibraryCallsPerWorker) {}

bool MediaInfoWorker::SendFor(const std::string& fullPath) {
  if (!IsOwnDescriptorName(fullPath)) {
    worker_.Send(fullPath);
    return true;
  }
  // Opened as the file loop's readers open it: while the loop holds the path, only the
  // file it opened opens.
  std::FILE* file = OpenFileForReading(fullPath);
  const std::optional<FileIdentity> identity = file != nullptr ? OpenFileIdentity(file) : std::nullopt;
  std::FILE* handed = file;
  if (identity && !g_handOverInstead.empty()) handed = OpenFileForReading(g_handOverInstead);
  const bool sent = identity && handed != nullptr;
  if (sent)
    worker_.Send(DescriptorRequest(fullPath, *identity), fileno(handed));
  else
    worker_.DropPending();
  // The worker has its own copy now.
  if (handed != nullptr && handed != file) std::fclose(handed);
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
}

MediaInfoAnalysis MediaInfoWorker::Analyse(const std::string& fullPath) {
  const bool prefetched = worker_.Pending() && prefetched_ == fullPath;
  prefetched_.clear();
  const auto call = [this, &fullPath] {
    if (SendFor(fullPath)) return worker_.Collect();
    ChildResult notHanded;
    notHanded.outcome = ChildOutcome::Finished;
    notHanded.bytes = kNotReached;
    return notHanded;
  };
  ChildResult result = prefetched ? worker_.Collect() : call();
  // The worker that crashed is gone; the call starts a fresh one.
  if (result.outcome == ChildOutcome::Crashed) result = call();
  // No worker could be made (out of processes or descriptors, say), or the file could
  // not be handed to it: the library never saw the file, so nothing is known of it,
  // and a later run may well analyse it.
  const bool handedOver = result.outcome != ChildOutcome::Finished || result.bytes != kNotReached;
  if (!handedOver || result.outcome == ChildOutcome::NotStarted) {
    MediaInfoAnalysis notReached;
    notReached.status = MediaInfoAnalysis::Status::NotReached;
    notReached.stopLine = handedOver ? StopLine(result, limits_) : kNotReachedLine;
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

}  // namespace media_info_testing
