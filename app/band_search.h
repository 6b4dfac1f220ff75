// Discovery's first step: the captured band searched, in the site's
// channel step, for the carriers that stand above the noise. Their channel
// numbers are then learned from the bursts each one carries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture_settings.h"
#include "capture/iq_source.h"

namespace ltr {

struct BandSearch {
  std::vector<double> carriersHz;  // on the channel raster, the receiver's error taken off when it is fixed
  double seconds = 0;              // of the band searched
  std::string failure;             // why the band could not be searched
  // A live source (pipe, server, device) that the site input goes on
  // reading from; a recording is opened again from its start.
  std::unique_ptr<IqSource> source;
};

// A recording is searched over its first `fileSeconds`, anything else over
// `liveSeconds` of its samples.
BandSearch searchBand(const std::string& value, const CaptureSettings& settings, double stepHz,
                      double fileSeconds = 60, double liveSeconds = 10);

}  // namespace ltr
