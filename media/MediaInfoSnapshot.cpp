/*
 * Keeps each kind's streams as maps from field name to value, and turns them into bytes and back
 * for the trip from the worker. Serialize writes the magic text, then for each of the seven kinds
 * its stream count, and for each stream its field count and its names and values as
 * length-prefixed texts, every count four little-endian bytes. Parse reads that same order through
 * Reader and gives null on a wrong magic, a count the remaining bytes cannot hold, a cut text or
 * bytes left over.
 */
#include "media/MediaInfoSnapshot.h"

#include <cstdint>

#include "platform/ByteOrder.h"

namespace {

constexpr std::string_view kMagic = "KFS1";

// Four little-endian bytes, the form Reader::Count reads back.
void PutCount(std::string& out, size_t value) {
  uint8_t bytes[4];
  StoreLittle32(bytes, static_cast<uint32_t>(value));
  out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void PutText(std::string& out, std::string_view text) {
  PutCount(out, text.size());
  out.append(text);
}

// Reads what Serialize wrote; every count is checked against the bytes left.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Count(uint32_t& value) {
    if (bytes_.size() < 4) return false;
    value = LoadLittle32(reinterpret_cast<const uint8_t*>(bytes_.data()));
    bytes_.remove_prefix(4);
    return true;
  }
  bool Text(std::string& text) {
    uint32_t size = 0;
    if (!Count(size) || size > bytes_.size()) return false;
    text.assign(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return true;
  }
  bool Skip(std::string_view expected) {
    if (!bytes_.starts_with(expected)) return false;
    bytes_.remove_prefix(expected.size());
    return true;
  }
  // Each item of a count takes at least `itemBytes`: a count larger than the rest
  // allows is a damaged snapshot, not a reason to reserve memory.
  bool Fits(uint32_t count, size_t itemBytes) const { return count <= bytes_.size() / itemBytes; }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

// at() throws for a kind outside 0 to 6; the reference stays valid only until the next AddStream
// of the same kind.
MediaInfoSnapshot::Stream& MediaInfoSnapshot::AddStream(int kind) { return kinds_.at(kind).emplace_back(); }

// emplace leaves a name already present untouched, so the first value of a name wins.
void MediaInfoSnapshot::AddField(Stream& stream, std::string name, std::string value) {
  stream.emplace(std::move(name), std::move(value));
}

// A kind out of range counts no streams instead of throwing, unlike AddStream.
size_t MediaInfoSnapshot::StreamCount(int kind) const {
  return kind >= 0 && kind < kKinds ? kinds_[kind].size() : 0;
}

std::string MediaInfoSnapshot::Get(int kind, int number, std::string_view name) const {
  if (kind < 0 || kind >= kKinds || number < 0) return std::string();
  const std::vector<Stream>& streams = kinds_[kind];
  if (static_cast<size_t>(number) >= streams.size()) return std::string();
  auto field = streams[number].find(name);
  return field == streams[number].end() ? std::string() : field->second;
}

std::string MediaInfoSnapshot::Serialize() const {
  std::string out(kMagic);
  for (const std::vector<Stream>& streams : kinds_) {
    PutCount(out, streams.size());
    for (const Stream& stream : streams) {
      PutCount(out, stream.size());
      // The map is sorted by name, so equal snapshots serialise to equal bytes.
      for (const auto& [name, value] : stream) {
        PutText(out, name);
        PutText(out, value);
      }
    }
  }
  return out;
}

std::optional<MediaInfoSnapshot> MediaInfoSnapshot::Parse(std::string_view bytes) {
  Reader in(bytes);
  if (!in.Skip(kMagic)) return std::nullopt;
  MediaInfoSnapshot snapshot;
  for (int kind = 0; kind < kKinds; ++kind) {
    uint32_t streams = 0;
    // Each stream takes at least its four-byte field count, and each field takes at least eight
    // bytes for its two lengths: with 20 bytes left, at most 2 fields fit.
    if (!in.Count(streams) || !in.Fits(streams, 4)) return std::nullopt;
    for (uint32_t s = 0; s < streams; ++s) {
      Stream& stream = snapshot.AddStream(kind);
      uint32_t fields = 0;
      if (!in.Count(fields) || !in.Fits(fields, 8)) return std::nullopt;
      for (uint32_t f = 0; f < fields; ++f) {
        std::string name;
        std::string value;
        if (!in.Text(name) || !in.Text(value)) return std::nullopt;
        AddField(stream, std::move(name), std::move(value));
      }
    }
  }
  // Bytes left after the last kind mean the bytes are not one whole snapshot.
  if (!in.AtEnd()) return std::nullopt;
  return snapshot;
}
