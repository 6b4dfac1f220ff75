// A busy site's control traffic per protocol, as frames in the order sent.
#pragma once

#include <vector>

#include "tools/encode/frame_encoder.h"

namespace ltr {

std::vector<EncodedFrame> regularSiteTraffic(int frames);
// Sent with a check-byte XOR and a data XOR, which the monitor must learn.
std::vector<EncodedFrame> multiNetSiteTraffic(int frames);
std::vector<EncodedFrame> passportSiteTraffic(int frames);

}  // namespace ltr
