#include "scanner/rigctl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "scanner/command_set.h"

namespace ltr {

namespace {
constexpr std::string_view kMode = "M FM 0\n";
}  // namespace

RIGCTL::RIGCTL(comport* p, double baud) {
  attach(p, baud);
  // Narrow FM at the daemon's default passband; sent once, and again to a
  // daemon that has been restarted.
  sendSetting(Setting::startup, kMode);
}

void RIGCTL::makeTuneCommand(ChannelTuning& a) {
  a.clearTuneCommand();
  std::array<char, 7> d{};
  if (!frequencyDigits(a, d)) return;
  std::size_t first = 0;
  while (first + 1 < d.size() && d[first] == '0') ++first;
  char text[ChannelTuning::kTuneCommandSize];
  const int n = std::snprintf(text, sizeof text, "F %.*s00\n", static_cast<int>(d.size() - first),
                              d.data() + first);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return;
  std::memcpy(a.tuneCommand, text, static_cast<std::size_t>(n) + 1);
  a.tuneCommandLength = 0;
}

std::string RIGCTL::levelCommand(const char* name, std::int32_t level) {
  const std::int32_t clamped = std::clamp<std::int32_t>(level, 0, 255);
  // Thousandths by integers: a locale's decimal comma must not reach the daemon.
  const std::int32_t milli = (clamped * 1000 + 127) / 255;
  char text[32];
  std::snprintf(text, sizeof text, "L %s %d.%03d\n", name, milli / 1000, milli % 1000);
  return text;
}

void RIGCTL::setVolume(std::int32_t level) { sendSetting(Setting::volume, levelCommand("AF", level)); }
void RIGCTL::setSquelch(std::int32_t level) { sendSetting(Setting::squelch, levelCommand("SQL", level)); }

}  // namespace ltr
