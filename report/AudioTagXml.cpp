/*
 * Adds the file duration, the audio values of each audio track and the tag texts as child elements
 * of the given XML element. All values come from a fresh record that the container fills.
 */
#include <tinyxml.h>

#include <string>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "media/TagFields.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"

void WriteAudioTagElements(MediaContainer& container, TiXmlElement& parent) {
  pelm::FileInfo info;
  container.Fill(info);
  AddFloatElement(&parent, "duration", info.duration);
  // With several audio tracks the same element names repeat, once per track in track order; other
  // track types add nothing.
  for (const auto& track : info.tracks) {
    if (track->GetType() != pelm::TrackTypeAudio) continue;
    const auto& audio = static_cast<const pelm::TrackAudio&>(*track);
    AddIntElement(&parent, "bitrate", audio.bitrate);
    AddTextElement(&parent, "twocc", audio.codec);
    AddIntElement(&parent, "channels", audio.channels);
    AddFloatElement(&parent, "sampling_rate", audio.rate);
    AddTextElement(&parent, "mode", audio.mode);
  }
  // Each entry pairs an element name with a member pointer into the tag record, so this table
  // alone decides which tags appear and in what order.
  for (const TagField& tag : kTagFields)
    AddTextElement(&parent, std::string(tag.xmlName).c_str(), info.tags.*tag.field, true);
}
