#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMPEGAudioStream;

// A tag found at the start or the end of an MPEG audio file: where it is and how
// long, so that the frame search and the audio hash can leave it out. Only the
// place is read here; the fields of ID3v1 and APE tags are the field reader's.
class CTag {
 public:
  virtual ~CTag() = default;

  CMPEGAudioStream* stream = nullptr;
  uint32_t offset = 0;
  uint32_t size = 0;
  float version = 0;
  std::string name;  // "ID3", "Lyrics3" or "APE"

 protected:
  CTag(CMPEGAudioStream* source, uint32_t at, std::string tagName, float tagVersion, uint32_t length);
};

// major + minor * 0.1 + revision * 0.01, the first sum rounded to float before the
// last term is added: V2.40 for ID3v2.4.0, V1.10 for ID3v1.1.
float TagVersion(int major, int minor, int revision);

// Each locator looks at the audio range [begin, end) and returns a new tag or null.
// A tag whose stored size would put it outside that range is not believed. Reads may
// throw CMPAException.
class CID3V1Tag final : public CTag {
 public:
  static std::unique_ptr<CTag> Locate(CMPEGAudioStream& stream, uint32_t begin, uint32_t end);
  CID3V1Tag(CMPEGAudioStream* source, uint32_t at, float tagVersion)
      : CTag(source, at, "ID3", tagVersion, 128) {}
};

class CID3V2Tag final : public CTag {
 public:
  static std::unique_ptr<CTag> Locate(CMPEGAudioStream& stream, bool atEnd, uint32_t begin, uint32_t end);
  CID3V2Tag(CMPEGAudioStream* source, uint32_t at, float tagVersion, uint32_t length, bool footer)
      : CTag(source, at, "ID3", tagVersion, length), hasFooter(footer) {}
  bool hasFooter;
};

class CLyrics3Tag final : public CTag {
 public:
  static std::unique_ptr<CTag> Locate(CMPEGAudioStream& stream, uint32_t begin, uint32_t end);
  CLyrics3Tag(CMPEGAudioStream* source, uint32_t at, float tagVersion, uint32_t length)
      : CTag(source, at, "Lyrics3", tagVersion, length) {}
};

class CAPETag final : public CTag {
 public:
  static std::unique_ptr<CTag> Locate(CMPEGAudioStream& stream, bool atEnd, uint32_t begin, uint32_t end);
  CAPETag(CMPEGAudioStream* source, uint32_t at, float tagVersion, uint32_t length, bool header)
      : CTag(source, at, "APE", tagVersion, length), hasHeader(header) {}
  bool hasHeader;
};

// The tags of a file in the order found. The searches narrow the audio range: a tag
// at the end moves `end` to its start, one at the start moves `begin` past it.
class CTagList {
 public:
  CTagList(CMPEGAudioStream& stream, uint32_t& begin, uint32_t& end);
  // The tag at `index`, or null past the last; the index moves on either way.
  const CTag* GetNextTag(uint32_t& index) const;
  size_t Count() const { return tags_.size(); }

 private:
  std::vector<std::unique_ptr<CTag>> tags_;
};
