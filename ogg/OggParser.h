#pragma once
#include <ogg/ogg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Common/IOStream_File.h"
#include "Common/ToolSystem.h"
#include "ogg/OggPageSync.h"
#include "ogg/OggTrack.h"

// Reads an Ogg file page by page from start to end and keeps one track per logical
// bitstream: Vorbis, OGM video, audio and text, DirectShow-in-Ogg. It follows the
// granule positions and packet durations of each stream for its duration, and picks
// the MPEG-4 user-data text (an encoder string) out of the first bytes of the file.
class OggParser {
 public:
  explicit OggParser(const std::string& path);
  ~OggParser();
  OggParser(const OggParser&) = delete;
  OggParser& operator=(const OggParser&) = delete;

  // Reads and processes one page: the share of the file read in percent, -1 when no
  // further page comes.
  float ParseStep();
  int GetTrackCount() const { return static_cast<int>(tracks.size()); }
  OggTrack* GetTrack(int index) const;
  // The duration in seconds of the first identified video, audio or text track, 0
  // when there is none.
  float GetDuration() const;
  const std::string& GetUserData() const { return userData; }

  // Decides a stream's kind from the first packet of its first page, and for Vorbis
  // and OGM streams takes their header. It reads no byte beyond the packet's length.
  static void IdentifyStream(ogg_packet& packet, OggTrack& track);

 private:
  long ReadPage();
  // Passes the zeros ahead where that changes no page found; how many bytes to read
  // next, 0 when zeros were given to the page search in their place. `zeroRun` is the
  // run of zeros that ends the bytes read so far.
  int PassZeros(int64_t& zeroRun);
  void ScanUserData(const uint8_t* block, size_t n);
  void ProcessPage(ogg_page& page, bool firstPage);
  void FeedPage(ogg_page& page, bool firstPage, OggTrack& track);
  // A new track for a stream's first page; null when its stream state cannot be made.
  OggTrack* AddTrack(int32_t serialNumber);
  void ProcessPacket(ogg_packet& packet, OggTrack& track);
  void ProcessVorbisPacket(ogg_packet& packet, OggTrack& track);
  void ProcessOgmPacket(ogg_packet& packet, OggTrack& track);
  void ParseComments(ogg_packet& packet, OggTrack& track);

  // The file logs to the tool, so the tool is made first and goes last.
  std::unique_ptr<ToolSystem> tool;
  std::unique_ptr<IOFile> file;
  OggPageSync syncState;
  ogg_page page{};
  std::vector<std::unique_ptr<OggTrack>> tracks;
  std::unordered_map<int32_t, OggTrack*> bySerial;  // the same tracks by serial number
  size_t identifiedStreams = 0;  // tracks that were listed streams when they began
  std::unordered_set<int32_t> ignoredSerials;  // streams dropped beyond the bounds
  std::string userData;
  // The file's size for the progress, asked once: a size query per page would cost
  // more than the page.
  int64_t fileSize = -1;
  // Where the data read ends, as the file layer last told: the next hole, or the end.
  int64_t dataEnd = 0;
  // Where the zeros that the file layer last found end: from the position up to here
  // every byte is known to be zero.
  int64_t zerosEnd = 0;
  // Up to here the file is read like data, holes too, with no look-up: set where a
  // hole was found too short to pass.
  int64_t readThroughEnd = 0;
};
