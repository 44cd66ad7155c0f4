/*
 * Builds the creq "pelm" element of a container. File-level values come first, then one child
 * element for each video, audio or subtitle track, in the order the record lists them. The
 * per-type builders allocate their elements with new and hand them to LinkEndChild, which in
 * TinyXML makes the parent own them. The return value tells whether the container type is one that
 * the service accepts.
 */
#include <tinyxml.h>

#include <cstring>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"

namespace {

// The container types the service accepts reports for.
bool IsSendableType(const char* type) {
  // Compared byte for byte with strcmp, so case counts: "MKV" does not match "mkv".
  static constexpr const char* kSendable[] = {"mkv", "ogm", "avi", "mp4", "mov", "mpg", "wmv", "rm"};
  // A container without type text is never sendable.
  if (type == nullptr) return false;
  for (const char* sendable : kSendable) {
    if (std::strcmp(type, sendable) == 0) return true;
  }
  return false;
}

void MarkDefault(TiXmlElement* element, const pelm::Track& track) {
  // Only a default track gets the attribute; every other track leaves it out rather than writing
  // 0.
  if (track.isDefault) element->SetAttribute("default", 1);
}

// Video and audio elements both give these three, in this order.
void AddSizeDurationBitrate(TiXmlElement* element, const pelm::TrackTimed& track) {
  // Video and audio tracks are both passed as TrackTimed, so this one helper serves both.
  AddInt64Element(element, "size", track.size);
  AddFloatElement(element, "duration", track.duration);
  AddIntElement(element, "bitrate", track.bitrate);
}

TiXmlElement* VideoElement(const pelm::TrackVideo& track) {
  // The element is returned unlinked; WriteCreqElement links it under the pelm element, which then
  // owns it.
  auto* e = new TiXmlElement("video");
  AddTextElement(e, "title", track.title);
  AddSizeDurationBitrate(e, track);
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
  // res_p takes the stored size and res_d the display size.
  AddSizeElement(e, "res_p", track.width, track.height);
  AddSizeElement(e, "res_d", track.displayWidth, track.displayHeight);
  return e;
}

TiXmlElement* AudioElement(const pelm::TrackAudio& track) {
  auto* e = new TiXmlElement("audio");
  // Audio puts the default mark and the sizes before the title, unlike video, so the order of
  // child elements differs by track type.
  MarkDefault(e, track);
  AddSizeDurationBitrate(e, track);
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
  // Subtitles carry a size but no duration or bit rate.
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
  // Each call fills a fresh local record, so the element reflects the container's state at the
  // time of the call.
  container.Fill(info);

  auto* pelmElement = new TiXmlElement("pelm");
  // A return code of zero leaves rcode out; any other code is written as the attribute.
  if (const int code = container.GetReturnCode(); code != 0) pelmElement->SetAttribute("rcode", code);
  AddIntElement(pelmElement, "extra_size", info.extraSize);
  AddFloatElement(pelmElement, "duration", info.duration);
  // A null type text becomes an empty extension element instead of being passed on as a null
  // pointer.
  AddTextElement(pelmElement, "extension", container.typeText != nullptr ? container.typeText : "");
  AddHexElement(pelmElement, "date", info.date);
  AddTextElement(pelmElement, "app", info.application);
  AddTextElement(pelmElement, "lib", info.library);
  AddIntElement(pelmElement, "chapters", info.chapterCount);

  for (const auto& track : info.tracks) {
    TiXmlElement* element = nullptr;
    switch (track->GetType()) {
      case pelm::TrackTypeVideo: element = VideoElement(static_cast<const pelm::TrackVideo&>(*track)); break;
      case pelm::TrackTypeAudio: element = AudioElement(static_cast<const pelm::TrackAudio&>(*track)); break;
      case pelm::TrackTypeSubtitle:
        element = SubtitleElement(static_cast<const pelm::TrackSubtitle&>(*track));
        break;
      // Tracks of any other type leave the element null, so nothing is linked for them.
      default: break;
    }
    if (element != nullptr) pelmElement->LinkEndChild(element);
  }
  // The pelm element is linked even when the type is not sendable, so the caller gets the XML in
  // both cases and decides by the return value.
  parent.LinkEndChild(pelmElement);
  // A null type also gives 1, through IsSendableType.
  return IsSendableType(container.typeText) ? 0 : 1;
}
