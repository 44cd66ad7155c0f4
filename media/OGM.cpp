#include "media/OGM.h"

#include <cstdlib>
#include <string_view>

#include "media/FileInfo.h"
#include "ogg/OggParser.h"

namespace {

// Pages read per step of the container.
constexpr int kPagesPerStep = 80;
// The codec text of an audio stream whose subtype names no format tag: Vorbis.
constexpr const char* kVorbisCodec = "674f";

// The 4-byte subtype; a zero byte ends it, so a zero subtype is an empty text.
std::string SubtypeText(const OggTrack& track) {
  const std::string_view bytes(reinterpret_cast<const char*>(track.header.data()) + OggTrack::kOffsetSubtype, 4);
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// The runtime's reading of the leading hexadecimal digits, 0 when there are none.
long LeadingHex(const std::string& text) { return std::strtol(text.c_str(), nullptr, 16); }

pelm::Track* MakeTrack(const OggTrack& source, const std::string& encoder, pelm::FileInfo& info) {
  switch (source.kindFlags & 0xFF) {
    case OggTrack::kVideo: {
      auto* video = &info.AddTrack<pelm::TrackVideo>();
      video->width = source.HeaderInt32(OggTrack::kOffsetWidth);
      video->height = source.HeaderInt32(OggTrack::kOffsetHeight);
      video->rate = static_cast<float>(source.rate.ToDouble());
      video->codec = SubtypeText(source);
      video->encoder = encoder;
      return video;
    }
    case OggTrack::kAudio: {
      auto* audio = &info.AddTrack<pelm::TrackAudio>();
      audio->channels = source.HeaderInt16(OggTrack::kOffsetChannels);
      audio->rate = static_cast<float>(source.rate.ToDouble());
      audio->codec = SubtypeText(source);
      if (LeadingHex(audio->codec) == 0) audio->codec = kVorbisCodec;
      return audio;
    }
    case OggTrack::kText: {
      auto* text = &info.AddTrack<pelm::TrackSubtitle>();
      text->codecId = "S_TEXT/UTF8";
      return text;
    }
    default:
      return nullptr;
  }
}

// Language and title come from the comments; whatever else they say becomes a note.
void ApplyComment(std::string_view comment, pelm::Track& track) {
  if (comment.size() >= 10 && comment.starts_with("LANGUAGE=")) {
    track.language = comment.substr(9);
  } else if (comment.size() >= 7 && comment.starts_with("TITLE=")) {
    track.title = comment.substr(6);
  } else if (comment.size() >= 9 && comment.ends_with("Japanese")) {
    track.language = "Japanese";
  } else {
    track.notes.emplace_back(comment);
  }
}

}  // namespace

OGM::OGM(const std::string& path) : parser(std::make_unique<OggParser>(path)) { ok = true; }

OGM::~OGM() = default;

void OGM::Release() { parser.reset(); }

float OGM::ParseStep() {
  if (!parser) return -1;
  float progress = -1;
  for (int i = 0; i < kPagesPerStep; ++i) {
    progress = parser->ParseStep();
    if (progress < 0) return -1;
  }
  return progress;
}

int OGM::Fill(pelm::FileInfo& info) {
  if (!parser) return 0;  // released: nothing left to read
  info.duration = parser->GetDuration();
  for (int b = 0; b < parser->GetTrackCount(); ++b) {
    const OggTrack& source = *parser->GetTrack(b);
    pelm::Track* track = MakeTrack(source, parser->GetUserData(), info);
    if (track == nullptr) continue;
    track->duration = static_cast<float>(source.duration) / 1000000.0f;
    track->size = source.dataBytes;
    const vorbis_comment& comments = source.vorbisComment;
    if (comments.vendor != nullptr && comments.vendor[0] != '\0' && info.library.empty())
      info.library = comments.vendor;
    for (int i = 0; i < comments.comments; ++i) {
      if (comments.user_comments[i] == nullptr) continue;
      const int length = comments.comment_lengths != nullptr ? comments.comment_lengths[i] : 0;
      ApplyComment(std::string_view(comments.user_comments[i], length > 0 ? static_cast<size_t>(length) : 0), *track);
    }
  }
  return 0;
}
