/*
 * Turns a track's codec texts into the service's codec numbers with the ordered rule tables, and
 * numbers back into names. GetCodecId picks the texts by track type. A Matroska ID goes to the
 * rule table for its first letter, and texts that are names go through CodecIdFromName and then
 * the encoder substring rules. The Names action and IDs not starting with A, V or S both fall back
 * to CodecIdFromNames.
 */
#include "media/CodecId.h"

#include <cstring>
#include <string>

#include "media/CodecTables.h"
#include "media/FileInfo.h"
#include "platform/Text.h"

namespace {

using namespace codec_tables;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The first rule whose prefix starts the ID decides; with no match the caller's unknown number
// comes back, e.g. 257 for "A_OPUS".
int LookUpMatroskaRules(const MatroskaRule* begin, const MatroskaRule* end, int unknown,
                        std::string_view id, const char* second) {
  for (const MatroskaRule* rule = begin; rule != end; ++rule) {
    if (!id.starts_with(rule->prefix)) continue;
    switch (rule->action) {
      case MatroskaAction::Id: return rule->id;
      case MatroskaAction::Override: return ApplyEncoderOverride(rule->id, second);
      case MatroskaAction::Names: {
        // The ID is a std::string_view over a NUL-terminated caller text.
        return CodecIdFromNames(id.data(), second);
      }
    }
  }
  return unknown;
}

}  // namespace

int CodecIdFromName(const char* name) {
  if (IsEmpty(name)) return 0;
  // Names longer than the old fixed buffer are cut there; only the start counts anyway.
  const std::string copy = AsciiUpper(std::string_view(name, strnlen(name, 254)));
  int row = 0;
  for (const NameRule& rule : kNameRules) {
    // Rows are tried in order, so the "A_AAC" anywhere test only runs once rows 0 to 10 did not
    // match.
    if (row == kNameRuleAacRow && copy.find(kAacAnywhere) != std::string::npos) return rule.id;
    for (std::string_view prefix : rule.prefixes) {
      // Empty slots must be skipped, because an empty prefix would match every text.
      if (!prefix.empty() && std::string_view(copy).starts_with(prefix)) return rule.id;
    }
    ++row;
  }
  return -1;
}

int ApplyEncoderOverride(int id, const char* encoder) {
  if (encoder == nullptr) return id;
  std::string_view text(encoder);
  for (const EncoderRule& rule : kEncoderRules) {
    if (text.find(rule.needle) != std::string_view::npos) return rule.id;
  }
  return id;
}

int CodecIdFromNames(const char* fallback, const char* codec) {
  // The codec text wins over the fallback; null and empty texts count as absent.
  const char* taken = !IsEmpty(codec) ? codec : !IsEmpty(fallback) ? fallback : nullptr;
  if (taken == nullptr) return -1;
  // The chosen text serves as its own encoder text: "Lavc52" matches no name prefix (-1), but its
  // "Lavc" gives 11.
  return ApplyEncoderOverride(CodecIdFromName(taken), taken);
}

int CodecIdFromMatroskaId(const char* id, const char* second) {
  if (id == nullptr || std::strlen(id) < 2) return -1;
  std::string_view text(id);
  switch (text[0]) {
    case 'A':
      return LookUpMatroskaRules(std::begin(kMatroskaAudioRules), std::end(kMatroskaAudioRules),
                                 kMatroskaAudioUnknown, text, second);
    case 'V':
      return LookUpMatroskaRules(std::begin(kMatroskaVideoRules), std::end(kMatroskaVideoRules),
                                 kMatroskaVideoUnknown, text, second);
    case 'S':
      return LookUpMatroskaRules(std::begin(kMatroskaSubtitleRules),
                                 std::end(kMatroskaSubtitleRules), kMatroskaSubtitleUnknown, text,
                                 second);
    default:
      // Not a Matroska ID at all: the text names the codec and is its own encoder text.
      return CodecIdFromNames(second, id);
  }
}

int GetCodecId(const pelm::Track& track) {
  switch (track.GetType()) {
    case pelm::TrackTypeVideo: {
      const auto& video = static_cast<const pelm::TrackVideo&>(track);
      if (!video.codec.empty())
        return ApplyEncoderOverride(CodecIdFromName(video.codec.c_str()), video.encoder.c_str());
      return CodecIdFromMatroskaId(video.codecId.c_str(), video.encoder.c_str());
    }
    case pelm::TrackTypeAudio: {
      const auto& audio = static_cast<const pelm::TrackAudio&>(track);
      int id = !audio.codecId.empty()
                   ? CodecIdFromMatroskaId(audio.codecId.c_str(), audio.codec.c_str())
                   : CodecIdFromName(audio.codec.c_str());
      // An MP3 track (261) in VBR mode becomes 262.
      if (id == 261 && audio.mode == "VBR") id = 262;
      return id;
    }
    case pelm::TrackTypeSubtitle:
      return CodecIdFromMatroskaId(track.codecId.c_str(), track.codecId.c_str());
    default:
      // Other track types give 1.
      return 1;
  }
}

const char* CodecIdName(int id) {
  // Linear search; a number with no row gives the not-recognized text.
  for (const CodecName& entry : kCodecNames) {
    if (entry.id == id) return entry.name.data();
  }
  return kCodecNotRecognized.data();
}
