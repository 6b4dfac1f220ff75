// The program-wide settings filled from the environment at start-up and
// read-only afterwards. The six colours live in console/colors.h.
#pragma once

#include <cstdint>

namespace ltr {

struct ProgramSettings {
  bool emergencyHandling = true;  // NOEMERGENCY=1 clears it; stored only
  bool type2Lurk = false;         // TYPE2LURK
  bool trackDigital = false;      // TRACKDIGITAL; stored only
  bool filterLog = false;         // FILTERLOG
  int newRadioPriority = 51;      // NEWRADIO, 0..99
  int newGroupPriority = 0;       // NEWGROUP, 0..99
  std::uint16_t screenRows = 0;   // rows the screen set-up obtained
  std::uint16_t savedBackgroundColor = 0;  // background found at start-up, put back at exit
};

// The program's one instance.
ProgramSettings& programSettings();

}  // namespace ltr
