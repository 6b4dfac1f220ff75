// The port value's factory, apart from the input itself so that a program
// or test that hands in an IQ source of its own links without the sources.
#include "capture/iq_site_input.h"

namespace ltr {

std::unique_ptr<SiteInput> makeIqSiteInput(const std::string& value, const CaptureSettings& settings,
                                           const std::vector<double>& channelHz) {
  return makeIqSiteInput(makeIqSource(value, settings.iq), value, settings, channelHz);
}

}  // namespace ltr
