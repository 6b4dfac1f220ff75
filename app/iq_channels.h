// Which channels an SDR site input decodes: those TRACKIQCHANNELS names,
// else (the tracker) the frequencies of the site files in the folder, else
// every carrier a search of the band finds (also when TRACKIQDISCOVER asks
// for one). Only channels inside the captured band are taken.
#pragma once

#include <string>
#include <vector>

#include "capture/capture_settings.h"

namespace ltr {

// The band an IQ input captures; 0: not known yet.
struct IqBand {
  double centreHz = 0;
  double rate = 0;
  // Half the band, less the edges where a receiver's filter rolls off.
  double usableHalfWidth() const { return rate * 0.45; }
  bool holds(double hz) const;
};

struct IqChannelChoice {
  std::vector<double> hz;        // to decode, in the order named
  std::string source;            // "TRACKIQCHANNELS", the site file's name; empty when searched
  bool search = false;           // the band is searched for carriers instead
  double searchStepHz = 12500;   // the channel step of the search
  double centreHz = 0;           // a centre chosen for a band that had none (the channels' middle)
  std::vector<double> outside;   // named, but outside the band
};

// The frequencies (Hz) of a system file's channel lines, in file order.
std::vector<double> systemFileFrequencies(const std::string& content);

// `folder`'s system files ("0001Sys.txt") are read when `fromSiteFiles`;
// of several, the one with the most channels in the band gives them.
IqChannelChoice chooseIqChannels(const CaptureSettings& settings, const IqBand& band, bool fromSiteFiles,
                                 const std::string& folder = ".");

// The nearest frequency of a raster of `stepHz` (a search's carriers land
// a little off it).
double onChannelRaster(double hz, double stepHz);

}  // namespace ltr
