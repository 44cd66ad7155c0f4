#pragma once
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Page capture over the bytes read, with the rules of libogg's sync state: a page is
// taken when its capture pattern, header, body and checksum are all there and right;
// otherwise the bytes up to the next 'O' are skipped. Its own faster checksum is what
// sets it apart. A captured page points into the buffer until the next Buffer call.
class OggPageSync {
 public:
  // Room for `size` more bytes at the end of the buffered ones.
  uint8_t* Buffer(size_t size);
  void Wrote(size_t bytes);
  // > 0: a page of that many bytes was captured; < 0: that many bytes were skipped;
  // 0: more bytes are needed.
  long PageSeek(ogg_page& page);
  // True when a run of zeros that comes next may be given as a single zero, the rest
  // passed unread, with the same pages found: no page is begun, nor may one begin at
  // a capture pattern held (the zeros would be its bytes).
  bool ZerosMayStandAsOne() const;
  // After PageSeek answered 0: how many more bytes it needs to answer again, the rest
  // of the page begun at the head of the bytes held (its 27 header bytes, its segment
  // table, its body), so at most 65,307.
  size_t BytesWanted() const;

 private:
  std::vector<uint8_t> data;
  size_t fill = 0;      // bytes in data
  size_t returned = 0;  // bytes already consumed
  size_t headerBytes = 0;  // of the page being assembled, 0 while none is
  size_t bodyBytes = 0;
};
