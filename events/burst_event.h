// The monitor's event for every checked burst: time, protocol, the raw
// word, the fields the protocol carries and the check's result.
#pragma once

#include <nlohmann/json.hpp>

#include "decode/checked_burst.h"

namespace ltr {

const char* protocolName(FrameFormat format);  // "regular", "multinet", "passport"
// With an SDR site input: "rf_hz", the burst's channel.
nlohmann::ordered_json burstEventBody(const CheckedBurst& burst);
// "frequency_error_ppm": the receiver's error as estimated (or fixed), to 0.1 ppm.
void addFrequencyError(nlohmann::ordered_json& body, double ppm);

}  // namespace ltr
