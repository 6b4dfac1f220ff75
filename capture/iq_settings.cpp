#include "capture/iq_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "capture/com_port_name.h"
#include "capture/iq_format.h"

namespace ltr {

namespace {

bool isSet(const char* v) { return v != nullptr && *v != '\0'; }

// A finite number, then optionally one of `suffixes` (its multiplier), then
// at most trailing blanks.
bool parseNumber(const char* text, double& out, bool withSuffix = false) {
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || errno == ERANGE || !std::isfinite(v)) return false;
  if (withSuffix && (*end == 'k' || *end == 'K')) {
    v *= 1e3;
    ++end;
  } else if (withSuffix && (*end == 'M' || *end == 'm')) {
    v *= 1e6;
    ++end;
  }
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  out = v;
  return true;
}

bool isAuto(const char* v) {
  std::string upper;
  return upperSettingText(v, upper) && upper == "AUTO";
}

constexpr double kMaxCentreMhz = 100000;
constexpr double kMinRate = 8000, kMaxRate = 200e6;
constexpr double kMinGainDb = -50, kMaxGainDb = 150;
constexpr double kMaxPpm = 1000;

}  // namespace

void parseIqSettings(const char* centre, const char* rate, const char* gain, const char* ppm,
                     const char* format, IqSourceSettings& iq, std::vector<std::string>& notices) {
  double v = 0;
  if (isSet(centre)) {
    if (parseNumber(centre, v) && v > 0 && v <= kMaxCentreMhz)
      iq.centreHz = v * 1e6;
    else
      iq.centreError = std::string("TRACKIQCENTRE=") + centre + ": not a centre frequency in MHz";
  }
  iq.sampleRate = kDefaultIqRate;
  if (isSet(rate)) {
    if (parseNumber(rate, v, true) && v >= kMinRate && v <= kMaxRate)
      iq.sampleRate = v;
    else
      iq.rateError = std::string("TRACKIQRATE=") + rate +
                     ": not a sample rate from 8000 to 200000000 samples a second (2.4M, 2048000)";
  }
  if (isSet(gain) && !isAuto(gain)) {
    if (parseNumber(gain, v) && v >= kMinGainDb && v <= kMaxGainDb)
      iq.gainDb = v;
    else
      notices.push_back(std::string("TRACKIQGAIN=") + gain + ": expected a gain in dB or AUTO; using AUTO");
  }
  if (isSet(ppm) && !isAuto(ppm)) {
    if (parseNumber(ppm, v) && std::fabs(v) <= kMaxPpm) {
      iq.ppm = v;
      iq.ppmFixed = true;
    } else {
      notices.push_back(std::string("TRACKIQPPM=") + ppm +
                        ": expected a frequency error in ppm (-1000 to 1000) or AUTO; estimating it");
    }
  }
  if (isSet(format)) {
    if (const auto f = iqFormatFromName(format))
      iq.format = iqFormatName(*f);
    else
      iq.formatError = std::string("TRACKIQFORMAT=") + format + ": not a sample format (cu8, cs8, cs16, cf32)";
  }
}

}  // namespace ltr
