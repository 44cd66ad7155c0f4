#include <tinyxml.h>

#include <cstring>
#include <utility>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"

namespace {

// The container types the service accepts reports for.
bool IsSendableType(const char* type) {
  static constexpr const char* kSendable[] = {"mkv", "ogm", "avi", "mp4", "mov", "mpg", "wmv", "rm"};
  if (type == nullptr) return false;
  for (const char* sendable : kSendable) {
    if (std::strcmp(type, sendable) == 0) return true;
  }
  return false;
}

void MarkDefault(TiXmlElement* element, const pelm::Track& track) {
  if (track.isDefault) element->SetAttribute("default", 1);
}

TiXmlElement* VideoElement(const pelm::TrackVideo& track) {
  auto* e = new TiXmlElement("video");
  AddTextElement(e, "title", track.title);
  AddInt64Element(e, "size", track.size);
  AddFloatElement(e, "duration", track.duration);
  AddIntElement(e, "bitrate", track.bitrate);
  AddTextElement(e, "identifier", track.codecId);
  AddTextElement(e, "fourcc", track.codec);
  AddFloatElement(e, "fps", track.rate);
  AddTextElement(e, "encoder", track.encoder);
  AddTextElement(e, "settings", track.settings);
  AddListElement(e, track.notes);
  AddIntElement(e, "sample_count", track.sampleCount);
  AddTextElement(e, "chroma", track.chroma);
  AddTextElement(e, "structure", track.structure);
  AddFloatElement(e, "ar", track.aspectRatio);
  AddSizeElement(e, "res_p", track.width, track.height);
  AddSizeElement(e, "res_d", track.displayWidth, track.displayHeight);
  return e;
}

TiXmlElement* AudioElement(const pelm::TrackAudio& track) {
  auto* e = new TiXmlElement("audio");
  MarkDefault(e, track);
  AddInt64Element(e, "size", track.size);
  AddFloatElement(e, "duration", track.duration);
  AddIntElement(e, "bitrate", track.bitrate);
  AddTextElement(e, "title", track.title);
  AddTextElement(e, "language", track.language);
  AddListElement(e, track.notes);
  AddTextElement(e, "identifier", track.codecId);
  AddTextElement(e, "twocc", track.codec);
  AddIntElement(e, "channels", track.channels);
  AddFloatElement(e, "sampling_rate", track.rate);
  AddTextElement(e, "mode", track.mode);
  AddIntElement(e, "sample_count", track.sampleCount);
  return e;
}

TiXmlElement* SubtitleElement(const pelm::TrackSubtitle& track) {
  auto* e = new TiXmlElement("subtitles");
  MarkDefault(e, track);
  AddInt64Element(e, "size", track.size);
  AddTextElement(e, "title", track.title);
  AddTextElement(e, "language", track.language);
  AddListElement(e, track.notes);
  AddTextElement(e, "identifier", track.codecId);
  return e;
}

}  // namespace

int WriteCreqElement(MediaContainer& container, TiXmlElement& parent) {
  pelm::FileInfo info;
  container.Fill(info);

  auto* pelmElement = new TiXmlElement("pelm");
  if (const int code = container.GetReturnCode(); code != 0) pelmElement->SetAttribute("rcode", code);
  AddIntElement(pelmElement, "extra_size", info.extraSize);
  AddFloatElement(pelmElement, "duration", info.duration);
  AddTextElement(pelmElement, "extension", container.typeText != nullptr ? container.typeText : "");
  AddHexElement(pelmElement, "date", info.date);
  AddTextElement(pelmElement, "app", info.application);
  AddTextElement(pelmElement, "lib", info.library);
  AddIntElement(pelmElement, "chapters", info.chapterCount);

  for (const pelm::Track* track : info.tracks) {
    TiXmlElement* element = nullptr;
    switch (track->GetType()) {
      case pelm::TrackTypeVideo: element = VideoElement(static_cast<const pelm::TrackVideo&>(*track)); break;
      case pelm::TrackTypeAudio: element = AudioElement(static_cast<const pelm::TrackAudio&>(*track)); break;
      case pelm::TrackTypeSubtitle:
        element = SubtitleElement(static_cast<const pelm::TrackSubtitle&>(*track));
        break;
      default: break;
    }
    if (element != nullptr) pelmElement->LinkEndChild(element);
  }
  parent.LinkEndChild(pelmElement);
  return IsSendableType(container.typeText) ? 0 : 1;
}

void WriteAudioTagElements(MediaContainer& container, TiXmlElement& parent) {
  pelm::FileInfo info;
  container.Fill(info);
  AddFloatElement(&parent, "duration", info.duration);
  for (const pelm::Track* track : info.tracks) {
    if (track->GetType() != pelm::TrackTypeAudio) continue;
    const auto& audio = static_cast<const pelm::TrackAudio&>(*track);
    AddIntElement(&parent, "bitrate", audio.bitrate);
    AddTextElement(&parent, "twocc", audio.codec);
    AddIntElement(&parent, "channels", audio.channels);
    AddFloatElement(&parent, "sampling_rate", audio.rate);
    AddTextElement(&parent, "mode", audio.mode);
  }
  // The order the service reads them in, not the record's field order.
  const pelm::FileTags& tags = info.tags;
  const std::pair<const char*, const std::string*> kTagElements[] = {
      {"song_title", &tags.songTitle},       {"album", &tags.album},
      {"artist", &tags.artist},              {"composer", &tags.composer},
      {"genre", &tags.genre},                {"year", &tags.year},
      {"track_number", &tags.trackNumber},   {"total_track_number", &tags.totalTrackNumber},
      {"disk_number", &tags.diskNumber},     {"total_disk_number", &tags.totalDiskNumber},
      {"comment", &tags.comment},            {"copyright", &tags.copyright},
      {"encoded_by", &tags.encodedBy},
  };
  for (const auto& [name, text] : kTagElements) AddTextElement(&parent, name, *text, true);
}
