#include "media/MediaInfoStartup.h"

#include <MediaInfo/MediaInfo.h>
#include <ZenLib/Ztring.h>

std::string MediaInfoStartup() {
  // Without the legacy option the library leaves the "Codec" fields empty,
  // and it only takes effect before the first Open.
  MediaInfoLib::MediaInfo::Option_Static(__T("Legacy"), __T("1"));
  ZenLib::Ztring version = MediaInfoLib::MediaInfo::Option_Static(__T("Info_Version"));
  return version.To_UTF8();
}
