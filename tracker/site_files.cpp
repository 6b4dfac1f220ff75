#include "tracker/site_files.h"

#include <cstdio>

namespace ltr {

SiteFiles::SiteFiles(std::uint16_t systemId) {
  std::snprintf(idPrefix, sizeof idPrefix, "%.4hx", systemId);
  std::snprintf(sysFile, sizeof sysFile, "%sSys.txt", idPrefix);
  std::snprintf(radioFile, sizeof radioFile, "%sIds.txt", idPrefix);
  std::snprintf(groupFile, sizeof groupFile, "%sGrp.txt", idPrefix);
  std::snprintf(pageFile, sizeof pageFile, "%sPage.txt", idPrefix);
  std::snprintf(patchFile, sizeof patchFile, "%sPtch.txt", idPrefix);
  std::snprintf(msgFile, sizeof msgFile, "%smsg.txt", idPrefix);
  std::snprintf(mapFile, sizeof mapFile, "%sMap.txt", idPrefix);
}

}  // namespace ltr
