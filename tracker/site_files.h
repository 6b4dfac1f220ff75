// The names of a site's files: the site id as four lower-case hexadecimal
// digits, then a fixed suffix per file.
#pragma once

#include <cstdint>

namespace ltr {

struct SiteFiles {
  explicit SiteFiles(std::uint16_t systemId);

  char idPrefix[5] = {};
  char sysFile[20] = {};
  char radioFile[20] = {};
  char groupFile[20] = {};
  char pageFile[20] = {};
  char patchFile[20] = {};
  char msgFile[20] = {};
  char mapFile[20] = {};
};

}  // namespace ltr
