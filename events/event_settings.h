// Where the programs' events go: TRACKEVENTS (a file, or "-" for standard
// output) and TRACKMQTT (mqtt://HOST[:PORT]/PREFIX). Empty: not wanted.
#pragma once

#include <string>

namespace ltr {

struct EventSettings {
  std::string streamPath;
  std::string mqttUrl;
};

}  // namespace ltr
