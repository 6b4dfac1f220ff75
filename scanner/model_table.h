// The TRACKSCAN names, one row per name: the class it creates, its default
// rate and the note the help text shows beside it.
#pragma once

#include <span>
#include <string_view>

#include "scanner/scanner.h"

namespace ltr {

struct ScannerModelInfo {
  std::string_view name;      // as TRACKSCAN gives it, upper case
  double defaultBaud;         // 0: the model has no port ("none")
  std::string_view helpNote;
  Scanner* (*create)(comport* port, double baud);  // null when out of memory
};

std::span<const ScannerModelInfo> scannerModels();
// Whole-name match on an upper-cased value; null when none.
const ScannerModelInfo* findScannerModel(std::string_view upperName);

}  // namespace ltr
