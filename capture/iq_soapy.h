// soapy:ARGS: any receiver SoapySDR has a module for. ARGS are SoapySDR's
// device arguments ("driver=rtlsdr,serial=00000001"; empty: the first
// device found). The device is tuned from the settings (rate, centre, gain
// or its automatic gain, the ppm correction where it has one) and streams
// complex float from channel 0.
#pragma once

#include <memory>
#include <string>

#include "capture/iq_source.h"

namespace ltr {

std::unique_ptr<IqSource> makeSoapySource(const std::string& args, const IqSourceSettings& settings);

}  // namespace ltr
