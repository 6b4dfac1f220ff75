#include "config/settings.h"

namespace ltr {

ProgramSettings& programSettings() {
  static ProgramSettings settings;
  return settings;
}

}  // namespace ltr
