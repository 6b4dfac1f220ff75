// TRACKCALLLOG: the tracker's call log, a file in the folder of the site
// files unless a path says otherwise; OFF (or NONE) keeps none.
// TRACKCALLPLAYER: the program that plays a call's recording for ltrcalls.
#pragma once

#include <string>

namespace ltr {

inline constexpr const char* kDefaultCallLog = "calls.db";

struct CallLogSettings {
  std::string path = kDefaultCallLog;  // empty: no call log
  std::string player;                  // empty: $PLAYER, then the default player
};

}  // namespace ltr
