#include <cstdio>

#include "capture/comport.h"
#include "scanner/models.h"

namespace ltr {

namespace {

// The receiver's G10n codes. 2400 is G102; 4800 is not a rate it has.
struct RateCode {
  double baud;
  std::string_view command;
};
constexpr RateCode kRateCodes[] = {
    {300, "G100\n"}, {1200, "G101\n"}, {2400, "G102\n"},
    {9600, "G103\n"}, {19200, "G104\n"}, {38400, "G105\n"},
};
constexpr double kFallbackBaud = 38400;
constexpr double kTalkBaud = 9600;


}  // namespace

std::string_view PCR1000::rateCommand(double& rate) {
  for (const auto& r : kRateCodes)
    if (r.baud == rate) return r.command;
  rate = kFallbackBaud;
  return "G105\n";
}

PCR1000::PCR1000(comport* p, double baud) {
  attach(p, baud);
  if (port != nullptr) port->setBaud(kTalkBaud);
  sendSetting(Setting::startup, "H101\n");
  double rate = baud;
  sendSetting(Setting::startup, rateCommand(rate));
  if (port != nullptr) port->setBaud(rate);
  for (std::string_view s : {"G300\n", "J4501\n", "J4600\n", "J4700\n", "J5100\n"})
    sendSetting(Setting::startup, s);
  PCR1000::setVolume(volume);
  PCR1000::setSquelch(squelch);
}

void PCR1000::setVolume(std::int32_t level) {
  char text[8];
  std::snprintf(text, sizeof text, "J40%02x\n", static_cast<unsigned>(level) & 0xFFu);
  sendSetting(Setting::volume, text);
}

void PCR1000::setSquelch(std::int32_t level) {
  char text[8];
  std::snprintf(text, sizeof text, "J41%02x\n", static_cast<unsigned>(level) & 0xFFu);
  sendSetting(Setting::squelch, text);
}

}  // namespace ltr
