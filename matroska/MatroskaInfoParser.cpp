/*
 * Reads a Matroska file's header sections into segment-info, track, attachment and chapter
 * records, stopping at the first Cluster. ParseFile opens its own reader and EBML stream, finds
 * the EBML header and the Segment, and hands each level-1 element to a handler through the shared
 * element walk. SeekHead entries are followed to Attachments and Chapters elsewhere in the file,
 * and chaptersRead_ and attachmentsFollowed_ record the positions reached so that a repeated
 * target is not parsed again. The Info and Tracks handlers run under an error box that decides
 * whether a fault ends the parse.
 */
#include "matroska/MatroskaInfoParser.h"

#include <ebml/EbmlHead.h>
#include <ebml/EbmlStream.h>
#include <matroska/KaxAttachments.h>
#include <matroska/KaxChapters.h>
#include <matroska/KaxCluster.h>
#include <matroska/KaxInfo.h>
#include <matroska/KaxInfoData.h>
#include <matroska/KaxSeekHead.h>
#include <matroska/KaxSegment.h>
#include <matroska/KaxSemantic.h>
#include <matroska/KaxTracks.h>

#include <cstdio>
#include <cstring>

#include "KestroConfig.h"
#include "matroska/MatroskaElementWalk.h"
#include "matroska/MatroskaErrorBox.h"
#include "matroska/MatroskaUilsFileReader.h"
#include "platform/ByteOrder.h"

using namespace libebml;
using namespace libmatroska;
using matroska_walk::As;
using matroska_walk::ElementPtr;
using matroska_walk::kUnknownEnd;
using matroska_walk::Walk;

namespace {

// SeekHeads this large are passed over unless readLargeSeekHead is set.
constexpr uint64_t kLargeSeekHead = 16384;

constexpr unsigned char kEbmlMagic[4] = {0x1A, 0x45, 0xDF, 0xA3};

size_t CountCharacters(const std::string& utf8) {
  size_t count = 0;
  // Counts code points: every byte that is not a UTF-8 continuation byte (10xxxxxx) starts one, so
  // "é.mkv", which is 6 bytes, counts 5.
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool IsId(const std::vector<uint8_t>& bytes, const EbmlId& id) {
  // A target of another length fails before any byte is compared.
  if (bytes.size() != id.GetLength()) return false;
  binary expected[4];
  id.Fill(expected);
  return std::memcmp(bytes.data(), expected, bytes.size()) == 0;
}

// The codec string of a Windows-compatibility track from its CodecPrivate: the
// FourCC of a bitmap header, or the format tag of a wave format header.
void TakeCodecString(const uint8_t* data, uint64_t size, std::string& codecString) {
  // A bitmap header of 40 bytes or more: the four bytes at offset 16, cut at the first zero byte,
  // replace the string.
  if (size >= 40) {
    codecString.assign(reinterpret_cast<const char*>(data) + 16, strnlen(reinterpret_cast<const char*>(data) + 16, 4));
  } else if (size >= 20) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "%04X", static_cast<unsigned>(LoadLittle16(data)));
    codecString += tag;
  }
}

void ReadAudio(Walk& walk, uint64_t end, MatroskaAudioInfo& audio) {
  // Children other than the sampling frequency and the channel count are passed over by the walk;
  // a channel count above 255 keeps only its low 8 bits.
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxTrackAudio), end, [&](EbmlElement& child) {
    if (auto* rate = As<KaxAudioSamplingFreq>(child)) {
      matroska_walk::ReadValue(walk, *rate, end);
      audio.samplingFrequency = matroska_walk::NarrowToFloat(rate->GetValue());
    } else if (auto* channels = As<KaxAudioChannels>(child)) {
      matroska_walk::ReadValue(walk, *channels, end);
      audio.channels = static_cast<uint8_t>(channels->GetValue());
    }
    return true;
  });
}

void ReadVideo(Walk& walk, uint64_t end, MatroskaVideoInfo& video) {
  // Reads a size element and keeps its low 16 bits, so 70000 becomes 4464.
  auto size16 = [&](EbmlUInteger& element) {
    matroska_walk::ReadValue(walk, element, end);
    return static_cast<uint16_t>(element.GetValue());
  };
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxTrackVideo), end, [&](EbmlElement& child) {
    if (auto* e = As<KaxVideoPixelWidth>(child)) {
      video.pixelWidth = size16(*e);
    } else if (auto* e = As<KaxVideoPixelHeight>(child)) {
      video.pixelHeight = size16(*e);
    } else if (auto* e = As<KaxVideoDisplayWidth>(child)) {
      video.displayWidth = size16(*e);
    } else if (auto* e = As<KaxVideoDisplayHeight>(child)) {
      video.displayHeight = size16(*e);
    } else if (auto* rate = As<KaxVideoFrameRate>(child)) {
      matroska_walk::ReadValue(walk, *rate, end);
      video.frameRate = matroska_walk::NarrowToFloat(rate->GetValue());
    }
    return true;
  });
}

}  // namespace

// The probe runs first: isMatroska tells whether the file opened and began with the EBML magic.
// Reset then sets the defaults, under which large SeekHeads and attachments are read.
MatroskaInfoParser::MatroskaInfoParser(const std::string& path) {
  isMatroska = ProbeFile(path);
  fileName = path;
  Reset();
}

MatroskaInfoParser::~MatroskaInfoParser() = default;

void MatroskaInfoParser::Reset() {
  fileSize = 0;
  readLargeSeekHead = true;
  readAttachments = true;
  attachmentsThroughSeekHead = false;
}

bool MatroskaInfoParser::ProbeFile(const std::string& path) {
  // A path of fewer than five characters is rejected before the file is opened.
  if (CountCharacters(path) < 5) return false;
  MatroskaUilsFileReader reader(path);
  if (!reader.IsFileOpen()) return false;
  unsigned char magic[4] = {};
  // A file shorter than four bytes fails the length check before the magic is compared.
  return reader.read(magic, sizeof magic) == sizeof magic &&
         std::memcmp(magic, kEbmlMagic, sizeof magic) == 0;
}

MatroskaTrackInfo* MatroskaInfoParser::FindTrackByUID(uint64_t uid) const {
  const auto found = tracksByUid_.find(uid);
  return found != tracksByUid_.end() ? found->second : nullptr;
}

MatroskaTrackInfo* MatroskaInfoParser::FindTrackByNumber(uint16_t number) const {
  const auto found = tracksByNumber_.find(number);
  return found != tracksByNumber_.end() ? found->second : nullptr;
}

// The maps hold raw pointers into records owned by tracks; moving the unique_ptr into the vector
// keeps those addresses valid.
void MatroskaInfoParser::AddTrack(std::unique_ptr<MatroskaTrackInfo> track) {
  // The first track of a UID or number stays the one found.
  tracksByUid_.emplace(track->trackUID, track.get());
  tracksByNumber_.emplace(track->trackNumber, track.get());
  tracks.push_back(std::move(track));
}

// Returns 1 when the file cannot be opened, lacks an EBML header of known size or a Segment, or
// when a fault escapes a handler; otherwise 0, even when a box was answered No. The per-parse sets
// are cleared first, so a second call follows the SeekHead targets again.
int MatroskaInfoParser::ParseFile() {
  attachmentsThroughSeekHead = false;
  chaptersRead_.clear();
  attachmentsFollowed_.clear();
  MatroskaUilsFileReader reader(fileName);
  if (!reader.IsFileOpen()) return 1;
  fileSize = reader.GetFileSize();
  EbmlStream stream(reader);
  Walk walk{stream, reader, fileSize};
  try {
    ElementPtr head(stream.FindNextID(EBML_INFO(EbmlHead), kUnknownEnd));
    if (!head || !As<EbmlHead>(*head) || !head->IsFiniteSize()) return 1;
    // The walk jumps past the header so that the Segment search does not start inside it.
    walk.SeekTo(matroska_walk::EndOf(*head));
    ElementPtr segment(stream.FindNextID(EBML_INFO(KaxSegment), kUnknownEnd));
    if (!segment || !As<KaxSegment>(*segment)) return 1;
    const uint64_t segmentStart = matroska_walk::DataStart(*segment);
    matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxSegment), matroska_walk::EndOf(*segment),
                                [&](EbmlElement& element) {
      if (As<KaxSeekHead>(element)) {
        ReadSeekHead(walk, element, segmentStart);
      } else if (As<KaxInfo>(element)) {
        Parse_InfomationSegment(walk, element);
      } else if (As<KaxTracks>(element)) {
        Parse_Tracks(walk, element);
      } else if (As<KaxAttachments>(element)) {
        // Skipped once a SeekHead has claimed Attachments (see FollowSeek), so the in-place
        // element does not add the same records again.
        if (readAttachments && !attachmentsThroughSeekHead) Parse_Attachments(walk, element, kUnknownEnd);
      } else if (As<KaxChapters>(element)) {
        // Read only at a position not yet in chaptersRead_. FollowSeek fills that set with
        // absolute positions as well, so Chapters reached both in place and through a SeekHead are
        // parsed once.
        if (chaptersRead_.insert(element.GetElementPosition()).second) Parse_Chapters(walk, element, kUnknownEnd);
      } else if (As<KaxCluster>(element)) {
        return false;  // the blocks belong to the scan
      }
      return true;
    });
  } catch (...) {
    // A damaged level-1 element or SeekHead, or an error passed on from a box.
    return 1;
  }
  return 0;
}

void MatroskaInfoParser::ReadSeekHead(Walk& walk, EbmlElement& seekHead, uint64_t segmentStart) {
  const EbmlSemanticContext& headContext = EBML_CLASS_CONTEXT(KaxSeekHead);
  const EbmlSemanticContext& seekContext = EBML_CLASS_CONTEXT(KaxSeek);
  const uint64_t headEnd = matroska_walk::EndOf(seekHead);
  // A SeekHead of kLargeSeekHead bytes or more skips this first pass unless readLargeSeekHead is
  // set; the second pass below runs in either case.
  if (seekHead.GetSize() < kLargeSeekHead || readLargeSeekHead) {
    // The whole SeekHead: the target ID carries over from one entry to the next, and
    // only Attachments are followed.
    std::vector<uint8_t> target;
    matroska_walk::WalkChildren(walk, headContext, headEnd, [&](EbmlElement& entry) {
      if (!As<KaxSeek>(entry)) return true;
      // A Seek of unknown size is walked up to the SeekHead's end. One that reaches past it
      // throws, and ParseFile turns that into a failed parse.
      const uint64_t entryEnd = matroska_walk::EnterEnd(entry, headEnd);
      matroska_walk::WalkChildren(walk, seekContext, entryEnd, [&](EbmlElement& field) {
        if (auto* id = As<KaxSeekID>(field)) {
          matroska_walk::ReadValue(walk, *id, entryEnd);
          target.assign(id->GetBuffer(), id->GetBuffer() + id->GetSize());
        } else if (auto* position = As<KaxSeekPosition>(field)) {
          matroska_walk::ReadValue(walk, *position, entryEnd);
          // Only a SeekPosition that comes after a SeekID naming Attachments is followed. A
          // position that arrives first is checked against the previous entry's target.
          if (readAttachments && IsId(target, EBML_ID(KaxAttachments))) {
            FollowSeek(walk, segmentStart, position->GetValue(), false, true);
          }
        }
        return true;
      });
      return true;
    });
  }
  // Seek entries after the SeekHead's end, up to the next level-1 element: each is
  // acted on as soon as it names both a target and a position.
  if (seekHead.IsFiniteSize()) walk.SeekTo(headEnd);
  matroska_walk::WalkChildren(walk, headContext, kUnknownEnd, [&](EbmlElement& entry) {
    if (!As<KaxSeek>(entry)) return true;
    std::vector<uint8_t> target;
    uint64_t position = 0;
    const uint64_t entryEnd = matroska_walk::EnterEnd(entry, kUnknownEnd);
    matroska_walk::WalkChildren(walk, seekContext, entryEnd, [&](EbmlElement& field) {
      if (auto* id = As<KaxSeekID>(field)) {
        matroska_walk::ReadValue(walk, *id, entryEnd);
        target.assign(id->GetBuffer(), id->GetBuffer() + id->GetSize());
      } else if (auto* seekPosition = As<KaxSeekPosition>(field)) {
        matroska_walk::ReadValue(walk, *seekPosition, entryEnd);
        position = seekPosition->GetValue();
      }
      // A position of 0 counts as not yet read.
      if (target.empty() || position == 0) return true;
      if (readAttachments && IsId(target, EBML_ID(KaxAttachments))) {
        FollowSeek(walk, segmentStart, position, false, false);
      } else if (IsId(target, EBML_ID(KaxChapters))) {
        // Chapters are followed only from entries found in this second pass.
        FollowSeek(walk, segmentStart, position, true, false);
      }
      // Cleared so that each pair acts once; the next field starts a new pair.
      target.clear();
      position = 0;
      return true;
    });
    return true;
  });
}

void MatroskaInfoParser::FollowSeek(Walk& walk, uint64_t segmentStart, uint64_t position,
                                    bool chapters, bool flagWhenMissing) {
  // A position past the file size is ignored. Otherwise at is absolute: a Segment whose data
  // starts at 52 and a SeekPosition of 4096 give 4148.
  if (position > fileSize) return;
  const uint64_t at = segmentStart + position;
  // Chapters at a position already read are skipped.
  if (chapters && !chaptersRead_.insert(at).second) return;
  if (!chapters) {
    // An Attachments position that was followed before is not read again. Its recorded sizes are
    // replayed as new attachment records, up to the configured limit.
    const auto followed = attachmentsFollowed_.find(at);
    if (followed != attachmentsFollowed_.end()) {
      // The claim is repeated only from the first pass, or when Attachments were actually found
      // there.
      if (flagWhenMissing || followed->second.found) attachmentsThroughSeekHead = true;
      for (const uint32_t size : followed->second.sizes) {
        if (attachments.size() >= kestro_config::kMatroskaAttachmentLimit) break;
        attachments.push_back(std::make_unique<MatroskaAttachmentInfo>());
        attachments.back()->dataSize = size;
      }
      return;
    }
  }
  // The file pointer is saved and restored at the end, so the SeekHead walk that called this
  // resumes where it was.
  const uint64_t back = walk.io().getFilePointer();
  walk.SeekTo(at);
  ElementPtr element;
  try {
    element.reset(walk.stream.FindNextID(chapters ? EBML_INFO(KaxChapters) : EBML_INFO(KaxAttachments),
                                         kUnknownEnd));
  } catch (...) {
    // Nothing readable there: the entry is skipped.
  }
  // The first SeekHead pass claims Attachments even when none is found at the target, which keeps
  // ParseFile from reading an Attachments element in place.
  if (!chapters && flagWhenMissing) attachmentsThroughSeekHead = true;
  if (element && chapters && As<KaxChapters>(*element)) {
    Parse_Chapters(walk, *element, kUnknownEnd);
  } else if (!chapters) {
    // operator[] records the position even when nothing was found there. A later entry for the
    // same position then takes the replay branch, with no sizes to add.
    FollowedAttachments& followed = attachmentsFollowed_[at];
    if (element && As<KaxAttachments>(*element)) {
      attachmentsThroughSeekHead = true;
      followed.found = true;
      const size_t before = attachments.size();
      Parse_Attachments(walk, *element, kUnknownEnd);
      // The sizes of the records this parse added are kept for a later replay.
      for (size_t i = before; i < attachments.size(); ++i) followed.sizes.push_back(attachments[i]->dataSize);
    }
  }
  walk.SeekTo(back);
}

// Each value is stored as soon as it is read. On a fault the box decides: Yes rethrows to
// ParseFile, which returns 1; No keeps what was read and returns 0.
int MatroskaInfoParser::Parse_InfomationSegment(Walk& walk, EbmlElement& info) {
  try {
    const uint64_t end = matroska_walk::EnterEnd(info, kUnknownEnd);
    matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxInfo), end, [&](EbmlElement& child) {
      if (auto* scale = As<KaxTimecodeScale>(child)) {
        matroska_walk::ReadValue(walk, *scale, end);
        // 0 would turn every timestamp into 0 and every division by it into a fault.
        if (scale->GetValue() != 0) segmentInfo.timecodeScale = scale->GetValue();
      } else if (auto* duration = As<KaxDuration>(child)) {
        matroska_walk::ReadValue(walk, *duration, end);
        segmentInfo.SetDuration(matroska_walk::NarrowToFloat(duration->GetValue()));
      } else if (auto* date = As<KaxDateUTC>(child)) {
        matroska_walk::ReadValue(walk, *date, end);
        // The epoch date is narrowed to 32 bits.
        segmentInfo.date = static_cast<int32_t>(date->GetEpochDate());
      } else if (As<KaxMuxingApp>(child)) {
        segmentInfo.muxingApp = matroska_walk::ReadText(walk, child, end);
      } else if (As<KaxWritingApp>(child)) {
        segmentInfo.writingApp = matroska_walk::ReadText(walk, child, end);
      } else if (As<KaxTitle>(child)) {
        segmentInfo.title = matroska_walk::ReadText(walk, child, end);
      }
      return true;
    });
    // Checked after the walk, so with a No answer the values of an Info that runs past the file's
    // end are kept.
    matroska_walk::CheckComplete(walk, info);
  } catch (...) {
    if (ReportParseError(kParseInfomationSegment)) throw;
  }
  return 0;
}

// A fault in one TrackEntry leaves that track unadded, because ReadTrackEntry adds it only at its
// end, while earlier tracks stay. With a No answer the rest of Tracks is not walked.
int MatroskaInfoParser::Parse_Tracks(Walk& walk, EbmlElement& tracksElement) {
  try {
    const uint64_t end = matroska_walk::EnterEnd(tracksElement, kUnknownEnd);
    matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxTracks), end, [&](EbmlElement& child) {
      if (As<KaxTrackEntry>(child)) ReadTrackEntry(walk, matroska_walk::EnterEnd(child, end));
      return true;
    });
    matroska_walk::CheckComplete(walk, tracksElement);
  } catch (...) {
    if (ReportParseError(kParseTracks)) throw;
  }
  return 0;
}

// Children may come in any order; the track is added only after the entry's walk ends.
void MatroskaInfoParser::ReadTrackEntry(Walk& walk, uint64_t end) {
  auto track = std::make_unique<MatroskaTrackInfo>();
  matroska_walk::WalkChildren(walk, EBML_CLASS_CONTEXT(KaxTrackEntry), end, [&](EbmlElement& child) {
    if (auto* number = As<KaxTrackNumber>(child)) {
      matroska_walk::ReadValue(walk, *number, end);
      // Only the low 16 bits of the number are kept.
      track->SetTrackNumber(static_cast<uint16_t>(number->GetValue()));
    } else if (auto* uid = As<KaxTrackUID>(child)) {
      matroska_walk::ReadValue(walk, *uid, end);
      track->SetTrackUID(uid->GetValue());
      // The UID is checked against tracks already added. The throw reaches the box in Parse_Tracks
      // and drops this entry.
      if (FindTrackByUID(track->trackUID)) {
        throw std::runtime_error("More than one track found with the same UID, aborting...");
      }
    } else if (auto* scale = As<KaxTrackTimecodeScale>(child)) {
      matroska_walk::ReadValue(walk, *scale, end);
      track->SetTrackTimecodeScale(scale->GetValue());
    } else if (auto* type = As<KaxTrackType>(child)) {
      matroska_walk::ReadValue(walk, *type, end);
      track->SetTrackType(static_cast<uint8_t>(type->GetValue()));
    } else if (As<KaxTrackAudio>(child)) {
      auto audio = std::make_unique<MatroskaAudioInfo>();
      // A second Audio element replaces the first record.
      ReadAudio(walk, matroska_walk::EnterEnd(child, end), *audio);
      track->SetAudioInfo(std::move(audio));
    } else if (As<KaxTrackVideo>(child)) {
      // The record may already exist from DefaultDuration. It is reused, so its derived frame rate
      // stays unless a FrameRate child overwrites it.
      if (!track->video) track->SetVideoInfo(std::make_unique<MatroskaVideoInfo>());
      ReadVideo(walk, matroska_walk::EnterEnd(child, end), *track->video);
    } else if (As<KaxCodecID>(child)) {
      track->SetCodecID(matroska_walk::ReadText(walk, child, end));
    } else if (auto* codecPrivate = As<KaxCodecPrivate>(child)) {
      matroska_walk::ReadValue(walk, *codecPrivate, end);
      const uint8_t* data = codecPrivate->GetBuffer();
      // A null buffer is treated as empty.
      const uint64_t size = data ? codecPrivate->GetSize() : 0;
      // Only the first kCodecPrivateCopySize bytes are copied, while the codec string is taken
      // from the whole buffer.
      const uint64_t kept = std::min<uint64_t>(size, MatroskaTrackInfo::kCodecPrivateCopySize);
      track->codecPrivate.assign(data, data + kept);
      TakeCodecString(data, size, track->codecString);
    } else if (auto* flag = As<KaxTrackFlagDefault>(child)) {
      matroska_walk::ReadValue(walk, *flag, end);
      track->defaultFlag = static_cast<int32_t>(flag->GetValue());
    } else if (auto* frameDuration = As<KaxTrackDefaultDuration>(child)) {
      // DefaultDuration counts only after this entry's TrackType of 1 has been read; one that
      // comes before it is passed over.
      if (track->trackType == 1) {
        matroska_walk::ReadValue(walk, *frameDuration, end);
        if (!track->video) track->SetVideoInfo(std::make_unique<MatroskaVideoInfo>());
        const auto d = static_cast<uint32_t>(frameDuration->GetValue());
        if (track->video->frameRate == 0 && d != 0) {
          // One billion divided by the duration: 40,000,000 gives 25. A FrameRate already read is
          // kept.
          track->video->frameRate = static_cast<float>(100000.0 / d * 10000.0);
        }
      }
    } else if (As<KaxTrackName>(child)) {
      track->name = matroska_walk::ReadText(walk, child, end);
    } else if (As<KaxTrackLanguage>(child)) {
      track->language = matroska_walk::ReadText(walk, child, end);
    }
    return true;
  });
  // Cleared at the end because CodecID may follow CodecPrivate; only the two Windows-compatibility
  // codec IDs keep the string.
  if (track->codecId != "V_MS/VFW/FOURCC" && track->codecId != "A_MS/ACM") track->codecString.clear();
  AddTrack(std::move(track));
}
