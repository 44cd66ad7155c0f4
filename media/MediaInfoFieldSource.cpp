#include "media/MediaInfoFieldSource.h"

#include "media/MediaInfoFields.h"

namespace {
constexpr int kMenuStream = 6;  // the library's stream kind of chapter menus
}

std::string MediaInfoFieldSource::Raw(int kind, int number, std::string_view key) const {
  return fields_.Get(kind, number, key);
}

int MediaInfoFieldSource::MenuChapterCount() const {
  // The chapter count moved into the menu streams; several menus (a chapter text
  // track and a chapter list, say) describe the same chapters, so the first counts.
  size_t menus = fields_.StreamCount(kMenuStream);
  for (size_t menu = 0; menu < menus; ++menu) {
    int count = ChapterCountOfMenu(Raw(kMenuStream, static_cast<int>(menu), "Chapters_Pos_Begin"),
                                   Raw(kMenuStream, static_cast<int>(menu), "Chapters_Pos_End"));
    if (count > 0) return count;
  }
  return 0;
}

std::string MediaInfoFieldSource::Get(StreamKind kind, int number, std::string_view key) const {
  if (kind == StreamKind::General && key == "ChaptersCount") {
    int count = MenuChapterCount();
    return count > 0 ? std::to_string(count) : std::string();
  }
  if (kind == StreamKind::Audio && key == "Codec") {
    return LegacyAudioCodec(Raw(2, number, "Codec"), Raw(2, number, "CodecID"),
                            Raw(0, 0, "Format"));
  }
  CurrentKey current = TranslateFieldKey(kind, key);
  if (current.gone) return std::string();
  return Raw(static_cast<int>(kind), number, current.name);
}

bool MediaInfoFieldSource::Recognised() const { return !Raw(0, 0, "Format").empty(); }
