#include <tinyxml.h>

#include <string>
#include <utility>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "report/XmlHelpers.h"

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
