// The software slicer's settings: the carrier squelch and the per-sample
// trace file.
#pragma once

#include <string>

namespace ltr {

struct SlicerSettings {
  bool squelch = true;    // TRACKSLICERSQUELCH: OFF, off, 0, NO or no turn it off
  std::string tracePath;  // TRACKSLICERTRACE; empty: no trace
};

}  // namespace ltr
