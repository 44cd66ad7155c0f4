/*
 * Writes the kaldoc report, an XML document built directly as tab-indented text. A root element
 * carries the return code, followed by the extension, the duration, and one vid, aud or sub
 * element per track in record order. Texts taken from the record go through ElementText before
 * they become element content; numbers and names from the id tables are written as they are. Video
 * and audio elements get their byte size and kbit/s from GetTrackBitrate with the file duration,
 * as in the detailed report.
 */
#include "report/KaldocReport.h"

#include "media/CodecId.h"
#include "media/FileInfo.h"
#include "media/LanguageId.h"
#include "media/MediaContainer.h"
#include "report/ReportWriters.h"
#include "media/TrackCodes.h"
#include "report/ReportLines.h"
#include "report/ReportStream.h"
#include "platform/Saturate.h"
#include "report/XmlHelpers.h"

// This report is written as text, not through the XML helpers; texts from the record
// still go through ElementText so that every report is a well-formed document.

namespace {

// A text of the record as element content: what XML cannot hold becomes U+FFFD, and
// "&", "<", ">" become entities (a title "Tom & Jerry" must not break the document).
std::string ElementText(std::string_view text) {
  std::string out;
  // XmlCharacters replaces first, then the three markup characters are escaped; quotes stay as
  // they are, since these texts go only into element content, never into attribute values.
  for (char c : XmlCharacters(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// The three values are distinct bits; SubtitleFlagsOf gives exactly one of them, or 0.
enum SubtitleFlags : int { SubtitlePlain = 256, SubtitleStyled = 64, SubtitleImage = 128 };

void WriteTitle(ReportStream& stream, const pelm::Track& track) {
  // An untitled track leaves out the nam element altogether.
  if (!track.title.empty()) stream << "\t\t<nam>" << ElementText(track.title) << "</nam>\n";
}

void WriteLanguage(ReportStream& stream, const pelm::Track& track) {
  const int id = TrackLanguageId(track);
  // The language number goes into the id attribute, and its name from the table becomes the
  // content.
  stream << "\t\t<lan id=\"" << id << "\">" << LanguageIdName(id) << "</lan>\n";
}

}  // namespace

int SubtitleFlagsOf(int codecId) {
  // Codec numbers map to flags by range: 515 is plain, 516 to 518 styled, 519 and above image, and
  // anything below 515 gives 0.
  if (codecId == 515) return SubtitlePlain;
  if (codecId >= 516 && codecId <= 518) return SubtitleStyled;
  if (codecId >= 519) return SubtitleImage;
  return 0;
}

void WriteKaldocDuration(ReportStream& stream, double seconds) {
  // The seconds are written twice: unchanged in the value attribute, and formatted by
  // PrintDuration as the content, after narrowing to float.
  stream << "<dur value=\"" << seconds << "\">";
  PrintDuration(stream, static_cast<float>(seconds), "", false, false);
  stream << "</dur>\n";
}

void WriteKaldocVideo(ReportStream& stream, const pelm::TrackVideo& track, float fileDuration) {
  float kbps = 0;
  int64_t size = 0;
  GetTrackBitrate(track, kbps, size, fileDuration);
  int aspectId = 0;
  int flags = 0;
  GetVideoFlags(track, aspectId, flags);
  const int codec = GetCodecId(track);

  stream << "\t<vid>\n";
  WriteTitle(stream, track);
  stream << "\t\t<byt>" << size << "</byt>\n";
  stream << "\t\t";
  WriteKaldocDuration(stream, track.duration);
  stream << "\t\t<bit>" << kbps << "</bit>\n";
  stream << "\t\t<cod id=\"" << codec << "\">" << CodecIdName(codec) << "</cod>\n";
  stream << "\t\t<fcc>" << ElementText(track.codec) << "</fcc>\n";
  if (!track.encoder.empty()) stream << "\t\t<pri>" << ElementText(track.encoder) << "</pri>\n";
  stream << "\t\t<var id=\"" << aspectId << "\">" << AspectRatioIdName(aspectId) << "</var>\n";
  // pre holds the stored size and dre the display size, both as width x height; dre is written
  // even when the display size is 0x0.
  stream << "\t\t<pre>" << track.width << 'x' << track.height << "</pre>\n";
  stream << "\t\t<dre>" << track.displayWidth << 'x' << track.displayHeight << "</dre>\n";
  stream.SetPrecision(3);
  stream << "\t\t<fps>" << track.rate << "</fps>\n";
  stream << "\t\t<fla id=\"" << flags << "\">";
  if (flags & VideoFlagAnamorphic) stream << "anamorphic";
  // With both flags set the content reads "anamorphic, vfr", with only the variable-rate flag just
  // "vfr", and with neither the element is empty but keeps its id.
  if (flags & VideoFlagVariableRate) stream << ((flags & VideoFlagAnamorphic) ? ", vfr" : "vfr");
  stream << "</fla>\n";
  stream << "\t</vid>\n";
}

void WriteKaldocAudio(ReportStream& stream, const pelm::TrackAudio& track, float fileDuration) {
  float kbps = 0;
  int64_t size = 0;
  GetTrackBitrate(track, kbps, size, fileDuration);
  const int codec = GetCodecId(track);
  const int channelId = GetChannelId(track.channels);

  stream << "\t<aud default=\"" << track.isDefault << "\">\n";
  WriteTitle(stream, track);
  WriteLanguage(stream, track);
  stream << "\t\t<byt>" << size << "</byt>\n";
  stream << "\t\t";
  WriteKaldocDuration(stream, track.duration);
  stream << "\t\t<bit>" << kbps << "</bit>\n";
  // Audio writes only the low eight bits of the codec number as id, while vid writes the whole
  // number, so 515 gives id 3 here.
  stream << "\t\t<cod id=\"" << (codec & 255) << "\">" << CodecIdName(codec) << "</cod>\n";
  stream << "\t\t<tcc>" << ElementText(track.codec) << "</tcc>\n";
  stream << "\t\t<cha id=\"" << channelId << "\" value=\"" << track.channels << "\">" << ChannelIdName(channelId)
         << "</cha>\n";
  // The sampling rate is cut to a whole number of Hz.
  stream << "\t\t<sam>" << TruncateToInt32(track.rate) << "</sam>\n";
  stream << "\t</aud>\n";
}

void WriteKaldocSubtitle(ReportStream& stream, const pelm::TrackSubtitle& track) {
  const int codec = GetCodecId(track);
  stream << "\t<sub default=\"" << track.isDefault << "\">\n";
  WriteTitle(stream, track);
  WriteLanguage(stream, track);
  stream << "\t\t<typ>" << ElementText(track.codecId) << "</typ>\n";
  stream << "\t\t<byt>" << track.size << "</byt>\n";
  // The flag id comes from the codec number by range, and the content is the matching type name.
  stream << "\t\t<fla id=\"" << SubtitleFlagsOf(codec) << "\">" << SubtitleTypeName(codec) << "</fla>\n";
  stream << "\t</sub>\n";
}

void WriteKaldocReport(MediaContainer& container, ReportStream& stream) {
  pelm::FileInfo info;
  container.Fill(info);
  // The root element carries the container's return code as an attribute, whatever its value.
  stream << "<kaldoc version=\"2\" code=\"" << container.GetReturnCode() << "\">\n";
  stream << "\t<ext>" << container.typeText << "</ext>\n";
  stream << '\t';
  WriteKaldocDuration(stream, info.duration);
  for (const auto& track : info.tracks) {
    switch (track->GetType()) {
      case pelm::TrackTypeVideo:
        WriteKaldocVideo(stream, static_cast<const pelm::TrackVideo&>(*track), info.duration);
        break;
      case pelm::TrackTypeAudio:
        WriteKaldocAudio(stream, static_cast<const pelm::TrackAudio&>(*track), info.duration);
        break;
      case pelm::TrackTypeSubtitle:
        WriteKaldocSubtitle(stream, static_cast<const pelm::TrackSubtitle&>(*track));
        break;
      default:
        break;
    }
  }
  // The root element is closed after the last track, so the text forms one complete document.
  stream << "</kaldoc>\n";
}
