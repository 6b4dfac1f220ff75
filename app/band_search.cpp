#include "app/band_search.h"

#include <cmath>
#include <vector>

#include "app/iq_channels.h"
#include "sdr/band_scan.h"

namespace ltr {

namespace {
constexpr double kFineStepHz = 12500;
}

BandSearch searchBand(const std::string& value, const CaptureSettings& settings, double stepHz, double fileSeconds,
                      double liveSeconds) {
  BandSearch out;
  std::unique_ptr<IqSource> source = makeIqSource(value, settings.iq);
  if (out.failure = source->openFailure(); !out.failure.empty()) return out;
  if (source->sampleRate() <= 0 || source->centreHz() <= 0) {
    out.failure = value + ": the band's centre is not known (TRACKIQCENTRE)";
    return out;
  }
  // Searched in 12.5 kHz steps either way: a 25 kHz plan may lie half a
  // step off a grid from 0 Hz (851.0125 MHz and up).
  BandScan scan(source->sampleRate(), source->centreHz(), kFineStepHz);
  const double seconds = source->isFile() ? fileSeconds : liveSeconds;
  std::vector<IqSample> block(static_cast<std::size_t>(source->sampleRate() / 20) + 1);
  while (scan.secondsSoFar() < seconds) {
    const std::size_t n = source->read(block.data(), block.size());
    if (n == 0) break;
    scan.process(block.data(), n);
  }
  out.seconds = scan.secondsSoFar();
  // A known error moves every carrier by its own frequency times it: the
  // raster is found where the site put it. A device that was told the
  // error has taken it off already.
  const bool correct = settings.iqPpmFixed && !source->appliesCorrection();
  std::vector<double> found;
  for (double seen : scan.result().carriers()) {
    const double rf = correct ? seen / (1.0 - settings.iq.ppm * 1e-6) : seen;
    const double on = onChannelRaster(rf, kFineStepHz);
    if (found.empty() || found.back() != on) found.push_back(on);
  }
  // A 25 kHz plan: the half of the fine grid most carriers sit on.
  long phase = -1;
  if (stepHz > kFineStepHz) {
    int odd = 0;
    for (double f : found) odd += std::llround(f / kFineStepHz) % 2 != 0 ? 1 : 0;
    phase = 2 * odd >= static_cast<int>(found.size()) ? 1 : 0;
  }
  for (double f : found)
    if (phase < 0 || std::llround(f / kFineStepHz) % 2 == phase) out.carriersHz.push_back(f);
  if (!source->isFile()) out.source = std::move(source);
  return out;
}

}  // namespace ltr
