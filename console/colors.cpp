#include "console/colors.h"

namespace ltr {

ScreenColors& screenColors() {
  static ScreenColors colors;
  return colors;
}

}  // namespace ltr
