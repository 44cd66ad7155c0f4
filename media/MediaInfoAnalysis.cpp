#include "media/MediaInfoAnalysis.h"

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "KestroConfig.h"
#include "media/MediaInfoFieldSource.h"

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

MediaInfoSnapshot SnapshotOfFile(const std::string& fullPath) {
  MediaInfoSnapshot snapshot;
  MediaInfoLib::MediaInfo info;
  ZenLib::Ztring path;
  path.From_UTF8(fullPath);
  if (info.Open(path) != 1) return snapshot;
  for (int kind = 0; kind < MediaInfoSnapshot::kKinds; ++kind) {
    const auto libraryKind = static_cast<MediaInfoLib::stream_t>(kind);
    const size_t streams = info.Count_Get(libraryKind);
    for (size_t number = 0; number < streams; ++number)
      TakeStream(info, libraryKind, number, snapshot.AddStream(kind));
  }
  return snapshot;
}

MediaInfoAnalysis AnalyseInProcess(const std::string& fullPath) { return FromSnapshot(SnapshotOfFile(fullPath)); }

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits)
    : MediaInfoWorker(limits, [](std::string_view path) { return SnapshotOfFile(std::string(path)).Serialize(); }) {}

MediaInfoWorker::MediaInfoWorker(const ChildLimits& limits, BoundedWorker::Work work)
    : limits_(limits), worker_(limits, std::move(work), kestro_config::kMediaLibraryCallsPerWorker) {}

void MediaInfoWorker::Prefetch(const std::string& fullPath) {
  if (worker_.Pending() && prefetched_ == fullPath) return;
  worker_.Send(fullPath);
  prefetched_ = fullPath;
}

void MediaInfoWorker::Drop() {
  prefetched_.clear();
  worker_.DropPending();
}

MediaInfoAnalysis MediaInfoWorker::Analyse(const std::string& fullPath) {
  const bool prefetched = worker_.Pending() && prefetched_ == fullPath;
  prefetched_.clear();
  ChildResult result = prefetched ? worker_.Collect() : worker_.Call(fullPath);
  // The worker that crashed is gone; the call starts a fresh one.
  if (result.outcome == ChildOutcome::Crashed) result = worker_.Call(fullPath);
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
