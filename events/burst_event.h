// The monitor's event for every checked burst: time, protocol, the raw
// word, the fields the protocol carries and the check's result.
#pragma once

#include <nlohmann/json.hpp>

#include "decode/checked_burst.h"

namespace ltr {

const char* protocolName(FrameFormat format);  // "regular", "multinet", "passport"
nlohmann::ordered_json burstEventBody(const CheckedBurst& burst);

}  // namespace ltr
