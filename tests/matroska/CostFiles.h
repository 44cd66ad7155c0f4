#pragma once
// Matroska files whose reading cost once grew faster than their size: many Seek
// entries that name the same Chapters, many tracks, many chapters, and a valid head
// followed by nothing but zeros. The tests build them small and check the outcome;
// the stall benchmark builds them large and times them against mkvinfo.
#include <cstdint>
#include <string>

#include "EbmlWriter.h"

namespace cost_files {

// A Segment of known size holding `body`, after the EBML header.
inline std::string SegmentFile(const std::string& body) {
  return ebml_writer::Head() + ebml_writer::Element(ebml_writer::kSegment, body);
}

// One edition of `count` chapter atoms with UIDs 1 to count.
inline std::string ChapterElement(size_t count) {
  using namespace ebml_writer;
  std::string atoms;
  for (size_t i = 1; i <= count; ++i) {
    atoms += Master(kChapterAtom, {Uint(kChapterUID, i), Uint(kChapterTimeStart, i * 1000000000ull)});
  }
  return Element(kChapters, Element(kEditionEntry, atoms));
}

// A Seek entry with a position of four bytes, so that its size does not depend on it.
inline std::string FixedSeek(uint32_t id, uint64_t position) {
  using namespace ebml_writer;
  const std::string bytes{static_cast<char>(position >> 24), static_cast<char>(position >> 16),
                          static_cast<char>(position >> 8), static_cast<char>(position)};
  return Master(kSeek, {Binary(kSeekID, Id(id)), Binary(kSeekPosition, bytes)});
}

inline std::string OneTrackOneCluster() {
  using namespace ebml_writer;
  return Master(kTracks, {Track(1, 1, 1, "V_TEST")}) +
         Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "abcd")});
}

// An empty SeekHead, then `seeks` Seek entries after its end that all name the one
// element `target` (of ID `id`) behind the first Cluster.
inline std::string RepeatedSeeks(uint32_t id, size_t seeks, const std::string& target) {
  using namespace ebml_writer;
  const std::string head = Element(kSeekHead, "");
  const std::string middle = OneTrackOneCluster();
  const uint64_t at = head.size() + seeks * FixedSeek(id, 0).size() + middle.size();
  const std::string entry = FixedSeek(id, at);
  std::string entries;
  entries.reserve(seeks * entry.size());
  for (size_t i = 0; i < seeks; ++i) entries += entry;
  return SegmentFile(head + entries + middle + target);
}

inline std::string RepeatedChapterSeeks(size_t seeks, size_t chapters) {
  return RepeatedSeeks(ebml_writer::kChapters, seeks, ChapterElement(chapters));
}

// `tracks` TrackEntries (numbers 1 to tracks, stored in 16 bits; UIDs 1 to tracks),
// then a Cluster of `blocks` SimpleBlocks that go round the numbers 1 to 16,383.
inline std::string ManyTracks(size_t tracks, size_t blocks) {
  using namespace ebml_writer;
  std::string entries;
  for (size_t i = 1; i <= tracks; ++i) entries += Track(static_cast<uint16_t>(i), i, 1, "V_TEST");
  const size_t highest = tracks < 16383 ? tracks : 16383;
  std::string cluster = Uint(kClusterTimecode, 0);
  for (size_t i = 0; i < blocks; ++i) {
    cluster += SimpleBlock(static_cast<uint16_t>(highest - i % highest), static_cast<int16_t>(i % 1000), "x");
  }
  return SegmentFile(Element(kTracks, entries) + Element(kCluster, cluster));
}

// One track and one Chapters element of `chapters` atoms before the first Cluster.
inline std::string ManyChapters(size_t chapters) {
  using namespace ebml_writer;
  return SegmentFile(Master(kTracks, {Track(1, 1, 1, "V_TEST")}) + ChapterElement(chapters) +
                     Master(kCluster, {Uint(kClusterTimecode, 0), SimpleBlock(1, 0, "abcd")}));
}

// The first bytes of a file of `fileSize` bytes whose Segment reaches to its end: a
// track and one Cluster, after which the file holds only zeros (a preallocated
// download that stopped, or a sparse file).
inline std::string HeadBeforeZeros(uint64_t fileSize) {
  using namespace ebml_writer;
  const std::string head = Head();
  const std::string body = OneTrackOneCluster();
  const uint64_t segmentHead = Id(kSegment).size() + 8;
  return head + Id(kSegment) + Size(fileSize - head.size() - segmentHead, 8) + body;
}

}  // namespace cost_files
