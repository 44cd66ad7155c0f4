#pragma once
#include <string>
#include <string_view>

#include "media/MediaInfoTranslation.h"

class MediaInfoFields;

// Field source over the media library's fields of one file, with the old field names
// and meanings the fill was written for.
class MediaInfoFieldSource final : public MediaFieldSource {
 public:
  explicit MediaInfoFieldSource(const MediaInfoFields& fields) : fields_(fields) {}
  std::string Get(StreamKind kind, int number, std::string_view key) const override;

  // The library opens any readable file; it only recognised one when it names a format.
  bool Recognised() const;

 private:
  std::string Raw(int kind, int number, std::string_view key) const;
  int MenuChapterCount() const;

  const MediaInfoFields& fields_;
};
