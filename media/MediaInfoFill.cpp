#include "media/MediaInfoFill.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/Mp3VbrScan.h"
#include "audio/TagFieldReader.h"
#include "media/FileInfo.h"
#include "media/TagFields.h"
#include "platform/Console.h"
#include "platform/Saturate.h"
#include "platform/Text.h"

namespace {

constexpr StreamKind G = StreamKind::General;

class FieldReader {
 public:
  FieldReader(const MediaFieldSource& fields, StreamKind kind, int number)
      : fields_(fields), kind_(kind), number_(number) {}
  std::string Text(std::string_view key) const { return fields_.Get(kind_, number_, key); }
  int Int(std::string_view key) const { return FieldInt(Text(key)); }
  float Float(std::string_view key) const { return FieldFloat(Text(key)); }
  // Milliseconds of the library as seconds.
  float Seconds(std::string_view key) const { return Float(key) / 1000; }
  float WholeMillisecondsAsSeconds(std::string_view key) const {
    return static_cast<float>(Int(key)) / 1000;
  }

 private:
  const MediaFieldSource& fields_;
  StreamKind kind_;
  int number_;
};

bool WalkerHasMovi(const AviWalkerCounts& walker) { return walker.moviTotal > 0 || walker.anyRiffHadMovi; }

int64_t WalkerBytes(const AviWalkerCounts& walker, int stream) {
  // Streams past the walker's ten counters were not counted: no size known.
  if (stream < 0 || stream >= AviWalkerCounts::kStreams) return 0;
  return walker.streamBytes[stream];
}

// A stream without captured audio counts as constant.
bool CapturedAudioIsVbr(const AviWalkerCounts& walker, int stream) {
  if (stream < 0 || stream >= AviWalkerCounts::kStreams || walker.capture[stream] == nullptr) return false;
  return IsMp3Vbr(walker.capture[stream], static_cast<int>(walker.captureBytes[stream]));
}

// The fields of an APE tag at an mp3 file's end replace the library's tag texts; an
// ID3v1 tag (read instead of APE) or no tag leaves them as they are.
void ReadApeTagFields(const std::string& completeName, pelm::FileTags& tags) {
  CTagFieldReader reader(completeName, true);
  if (!reader.HasAPE()) return;
  for (int i = 0; const CTagField* field = reader.GetField(i); ++i)
    ApplyApeTagField(field->GetKey(), reinterpret_cast<const char*>(field->GetValue()), tags);
}

// Every kind of track names itself the same way.
void ReadTitleAndLanguage(const FieldReader& stream, pelm::Track& track) {
  track.title = stream.Text("Title");
  track.language = stream.Text("Language");
}

// Stream sizes come from the walker for AVI files it walked, bit rates otherwise.
void ApplySizeRule(const FieldReader& stream, bool isAvi, const AviWalkerCounts& walker,
                   int walkerStream, pelm::TrackTimed& track) {
  if (isAvi && WalkerHasMovi(walker)) {
    track.size = WalkerBytes(walker, walkerStream);
    if (walkerStream < AviWalkerCounts::kStreams) return;
  }
  track.bitrate = TruncateToInt32(static_cast<double>(stream.Float("BitRate")) + 0.5);
}

void MakeVideoTrack(const FieldReader& stream, bool isAvi,
                    const AviWalkerCounts& walker, int walkerStream,
                    pelm::FileInfo& info) {
  auto* track = &info.AddTrack<pelm::TrackVideo>();
  track->width = stream.Int("Width");
  track->height = stream.Int("Height");
  track->aspectRatio = stream.Float("AspectRatio");
  // A ratio that only restates the pixel shape is no news; without a height there is
  // no shape to compare with.
  if (track->height != 0 &&
      std::fabs(track->aspectRatio - static_cast<double>(track->width) / track->height) < 0.05)
    track->aspectRatio = 0;
  track->chroma = stream.Text("Chroma");
  track->structure = stream.Text("Interlacement");
  track->sampleCount = stream.Int("FrameCount");
  track->rate = stream.Float("FrameRate");
  float riffRate = stream.Float("FrameRate/RIFF");
  if (riffRate > 0 && riffRate != track->rate) track->rate = riffRate;
  if (stream.Int("VFR") != 0) track->rate = -1;
  track->codec = stream.Text("Codec");
  track->encoder = stream.Text("Encoded_Library");
  track->settings = stream.Text("Encoded_Library_Settings");
  ReadTitleAndLanguage(stream, *track);
  track->duration = stream.Seconds("PlayTime");
  ApplySizeRule(stream, isAvi, walker, walkerStream, *track);
  if (!isAvi) {
    float minimum = stream.Float("FrameRate_Min");
    float maximum = stream.Float("FrameRate_Max");
    if (maximum - minimum > 1.0f) {
      track->rate = -1;
      char note[96];
      std::snprintf(note, sizeof note, "fps(max=%0.3f,min=%0.3f)", maximum, minimum);
      track->notes.emplace_back(note);
    }
  }
}

void MakeAudioTrack(const FieldReader& stream, bool isAvi,
                    const AviWalkerCounts& walker, int walkerStream,
                    pelm::FileInfo& info) {
  auto* track = &info.AddTrack<pelm::TrackAudio>();
  track->codec = stream.Text("Codec");
  track->encoder = stream.Text("Encoded_Library");
  track->channels = stream.Int("Channel(s)");
  track->sampleCount = stream.Int("SamplingCount");
  track->rate = stream.Float("SamplingRate");
  track->mode = stream.Text("Bitrate_mode");
  ReadTitleAndLanguage(stream, *track);
  track->duration = stream.WholeMillisecondsAsSeconds("PlayTime");
  // The library's mode is a guess from the headers; the frames themselves decide once
  // the walker has seen all of the stream.
  if (WalkerHasMovi(walker) && walker.moviRemaining <= 0 && CapturedAudioIsVbr(walker, walkerStream))
    track->mode = "VBR";
  if (track->mode == "CBR") track->mode.clear();
  ApplySizeRule(stream, isAvi, walker, walkerStream, *track);
}

void MakeTextTrack(const FieldReader& stream, std::string_view extension,
                   const AviWalkerCounts& walker, int walkerStream, pelm::FileInfo& info) {
  auto* track = &info.AddTrack<pelm::TrackSubtitle>();
  track->codecId = stream.Text("Codec");
  ReadTitleAndLanguage(stream, *track);
  track->duration = stream.WholeMillisecondsAsSeconds("PlayTime");
  if (ExtensionIs(extension, "mp4"))
    track->size = stream.Int("Size");
  else if (ExtensionIs(extension, "avi") && WalkerHasMovi(walker))
    track->size = WalkerBytes(walker, walkerStream);
}

void ReadTags(const FieldReader& general, pelm::FileTags& tags) {
  for (const TagField& tag : kTagFields) tags.*tag.field = general.Text(tag.libraryKey);
}

}  // namespace

void FillFromMediaFields(const MediaFieldSource& fields, const AviWalkerCounts& walker,
                         pelm::FileInfo& info) {
  const FieldReader general(fields, G, 0);
  info.duration = general.Seconds("PlayTime");
  info.application = general.Text("Encoded_Application");
  info.library = general.Text("Encoded_Library");

  const std::string extension = general.Text("FileExtension");
  const bool isAvi = ExtensionIs(extension, "avi");
  // The walker numbers the AVI streams video first, then audio, then text.
  int walkerStream = 0;
  for (int k = 0; k < general.Int("VideoCount"); ++k)
    MakeVideoTrack(FieldReader(fields, StreamKind::Video, k), isAvi, walker, walkerStream++, info);
  for (int i = 0; i < general.Int("AudioCount"); ++i)
    MakeAudioTrack(FieldReader(fields, StreamKind::Audio, i), isAvi, walker, walkerStream++, info);
  for (int j = 0; j < general.Int("TextCount"); ++j)
    MakeTextTrack(FieldReader(fields, StreamKind::Text, j), extension, walker, walkerStream++, info);

  info.chapterCount = general.Int("ChaptersCount");
  ReadTags(general, info.tags);
  if (ExtensionIs(extension, "mp3")) ReadApeTagFields(general.Text("CompleteName"), info.tags);
}

void ApplyApeTagField(std::string_view key, std::string_view value, pelm::FileTags& tags) {
  // The value is UTF-8 up to its first NUL.
  value = value.substr(0, value.find('\0'));
  for (const TagField& tag : kTagFields) {
    if (tag.apeKey.empty() || tag.apeKey != key) continue;
    tags.*tag.field = std::string(value);
    return;
  }
  for (std::string_view known : kApeKeysNotKept)
    if (known == key) return;
  // Both come from the file: shown byte for byte, control characters made harmless.
  const std::string shownKey = ShowControlsSafely(key);
  const std::string shownValue = ShowControlsSafely(value);
  ConsolePrintf("APE Tag not used: %s=%s\n", shownKey.c_str(), shownValue.c_str());
}
