#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "matroska/MatroskaAttachments.h"
#include "matroska/MatroskaChapters.h"
#include "matroska/MatroskaTrackInfo.h"

namespace libebml {
class EbmlElement;
}  // namespace libebml
namespace matroska_walk {
struct Walk;
}  // namespace matroska_walk

// The header part of a Matroska file: everything in the Segment before the first
// Cluster (Info, Tracks, Attachments, Chapters, and Attachments or Chapters that a
// SeekHead points to elsewhere). Construction probes the file; ParseFile reads it.
// A damaged element inside Info, Tracks, Attachments or Chapters shows the Yes/No
// "Error" box; the unattended answer (No) keeps what was read and goes on.
class MatroskaInfoParser {
 public:
  explicit MatroskaInfoParser(const std::string& path);
  ~MatroskaInfoParser();
  MatroskaInfoParser(const MatroskaInfoParser&) = delete;
  MatroskaInfoParser& operator=(const MatroskaInfoParser&) = delete;

  // File size 0, both options on, no attachments followed yet.
  void Reset();
  // True when the path names a file that opens and starts with 1A 45 DF A3.
  static bool ProbeFile(const std::string& path);
  // 0 when the header was parsed; 1 when the file is no readable Matroska file or
  // the parse was abandoned (then the file counts as not Matroska).
  int ParseFile();

  int GetTrackCount() const { return static_cast<int>(tracks.size()); }
  // `index` must be below GetTrackCount().
  MatroskaTrackInfo* GetTrack(size_t index) const { return tracks[index].get(); }
  MatroskaTrackInfo* FindTrackByUID(uint64_t uid) const;
  MatroskaTrackInfo* FindTrackByNumber(uint16_t number) const;
  const std::string& GetFileName() const { return fileName; }
  const MatroskaSegmentInfo* GetSegmentInfo() const { return &segmentInfo; }
  MatroskaSegmentInfo* GetSegmentInfo() { return &segmentInfo; }
  uint64_t GetFileSize() const { return fileSize; }
  const MatroskaChapterList& GetChapters() const { return chapters; }

  std::vector<std::unique_ptr<MatroskaTrackInfo>> tracks;
  std::vector<std::unique_ptr<MatroskaAttachmentInfo>> attachments;
  MatroskaChapterList chapters;
  MatroskaSegmentInfo segmentInfo;
  uint64_t fileSize = 0;
  // Read a SeekHead whose data is 16,384 bytes or more (the container turns it off).
  bool readLargeSeekHead = true;
  // Parse Attachments elements, at level 1 and through SeekHead entries.
  bool readAttachments = true;
  bool attachmentsThroughSeekHead = false;
  bool isMatroska = false;
  std::string fileName;

 private:
  // Each runs under its own error guard (the "Error" box) and returns as described
  // with its body; `parentEnd` is where the enclosing element ends. The error box
  // shows these names, so "Infomation" keeps its spelling on purpose.
  int Parse_InfomationSegment(matroska_walk::Walk& walk, libebml::EbmlElement& info);
  int Parse_Tracks(matroska_walk::Walk& walk, libebml::EbmlElement& tracksElement);
  int Parse_Attachments(matroska_walk::Walk& walk, libebml::EbmlElement& attachmentsElement,
                        uint64_t parentEnd);
  int Parse_Chapters(matroska_walk::Walk& walk, libebml::EbmlElement& chaptersElement,
                     uint64_t parentEnd);
  int Parse_ChapterAtom(matroska_walk::Walk& walk, libebml::EbmlElement& atom, uint64_t parentEnd,
                        std::unique_ptr<MatroskaChapterEntry>& out);
  void ReadTrackEntry(matroska_walk::Walk& walk, uint64_t end);
  void AddTrack(std::unique_ptr<MatroskaTrackInfo> track);
  void ReadSeekHead(matroska_walk::Walk& walk, libebml::EbmlElement& seekHead, uint64_t segmentStart);
  void FollowSeek(matroska_walk::Walk& walk, uint64_t segmentStart, uint64_t position,
                  bool chapters, bool flagWhenMissing);

  // The first track of each UID and of each number, so that neither the duplicate
  // check of every new track nor the lookup of every block scans the list.
  std::unordered_map<uint64_t, MatroskaTrackInfo*> tracksByUid_;
  std::unordered_map<uint16_t, MatroskaTrackInfo*> tracksByNumber_;

  // Each place that Seek entries name is read once, however many entries name it.
  // Chapters read again would add nothing (the first entry of a UID wins), so a
  // repeat is passed over; Attachments read again add their records again, so a
  // repeat appends the records the first reading added.
  std::unordered_set<uint64_t> chaptersRead_;  // also those met at level 1
  struct FollowedAttachments {
    bool found = false;
    std::vector<uint32_t> sizes;
  };
  std::unordered_map<uint64_t, FollowedAttachments> attachmentsFollowed_;
};
