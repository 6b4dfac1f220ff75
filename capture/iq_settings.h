// The SDR keys' values, parsed for the settings owner:
//   TRACKIQCENTRE  MHz                 the centre of a raw recording, a pipe or a device
//   TRACKIQRATE    samples/s (k, M)    default 2.4 Msps
//   TRACKIQGAIN    dB or AUTO          default AUTO
//   TRACKIQPPM     ppm or AUTO         a number is a fixed error; AUTO estimates it
//   TRACKIQFORMAT  cu8 cs8 cs16 cf32   a raw recording's or a pipe's samples
#pragma once

#include <string>
#include <vector>

#include "capture/iq_source.h"

namespace ltr {

constexpr double kDefaultIqRate = 2.4e6;

// Each key's text (null: unset) into `iq`. A bad centre, rate or format is
// kept as that field's error (the source that needs it refuses to guess);
// a bad gain or ppm falls back to AUTO with a notice.
void parseIqSettings(const char* centre, const char* rate, const char* gain, const char* ppm,
                     const char* format, IqSourceSettings& iq, std::vector<std::string>& notices);

}  // namespace ltr
