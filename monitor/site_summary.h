// The site values that the burst display writes and the once-a-second
// summary completes and expires.
#pragma once

#include <cstdint>

namespace ltr {

struct SiteSummary {
  int shownArea = -1;
  int shownNetwork = -1;
  int shownSite = -1;
  int bandIndex = -1;
  int summaryHold = 0;
  // Area bits of consecutive good Regular LTR bursts, newest in bit 0.
  std::uint16_t areaHistory = 0;
};

}  // namespace ltr
