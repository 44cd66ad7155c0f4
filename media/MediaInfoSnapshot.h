#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MediaInfoFields.h"

// Named fields of every stream of one analysis, as the media library gave them: what
// the library's Get answered for each name, kept after the library is gone. It
// crosses from the analysing worker process to the program as bytes.
class MediaInfoSnapshot final : public MediaInfoFields {
 public:
  // The library's stream kinds: general, video, audio, text, other, image, menu.
  static constexpr int kKinds = 7;
  using Stream = std::map<std::string, std::string, std::less<>>;

  // Adds a stream of a kind and returns it; a stream keeps the first value of a name.
  Stream& AddStream(int kind);
  static void AddField(Stream& stream, std::string name, std::string value);

  size_t StreamCount(int kind) const override;
  std::string Get(int kind, int number, std::string_view name) const override;

  std::string Serialize() const;
  // Null for bytes that are not a whole serialised snapshot.
  static std::optional<MediaInfoSnapshot> Parse(std::string_view bytes);

 private:
  std::array<std::vector<Stream>, kKinds> kinds_;
};
