#include "tracker/freq_plan.h"

#include <array>
#include <cstdio>

#include "tracker/map_list.h"

namespace ltr {

namespace {

struct Band {
  char letter;
  std::uint16_t first, last;
  double baseMHz, stepMHz;
  std::uint16_t offset;  // subtracted from the channel number before the step
};

// 800 MHz plans count in 25 kHz steps up to 600, then 12.5 kHz from 866.0 on.
constexpr std::array<Band, 15> kBands{{
    {'8', 1, 600, 850.9875, 0.025, 0},
    {'8', 601, 838, 865.9875, 0.0125, 600},
    {'S', 1, 600, 850.975, 0.025, 0},
    {'S', 601, 838, 865.9875, 0.0125, 600},
    {'9', 1, 398, 935.0, 0.0125, 0},
    {'A', 1, 1791, 850.0, 0.0125, 0},
    {'B', 1, 1791, 935.0, 0.0125, 0},
    {'F', 1, 1791, 450.0, 0.0125, 0},
    {'G', 1, 1791, 460.0, 0.0125, 0},
    {'H', 1, 1791, 470.0, 0.0125, 0},
    {'I', 1, 1791, 480.0, 0.0125, 0},
    {'J', 1, 1791, 490.0, 0.0125, 0},
    {'L', 1, 1791, 400.0, 0.0125, 0},
    {'N', 1, 319, 216.0, 0.00625, 0},
    {'N', 320, 1791, 220.0, 0.00625, 320},
}};

bool hasBuiltInPlan(char letter) {
  for (const Band& b : kBands)
    if (b.letter == letter) return true;
  return false;
}

// A frequency of 1000 MHz or more, or a channel number of four hex digits,
// would be longer than the field: it is cut, never allowed to run over.
std::string fixedWidth(const char* fmt, auto value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  std::string s(buf);
  s.resize(FreqPlan::kTextWidth, ' ');
  return s;
}

std::string megahertz(double mhz) { return fixedWidth("%8.4f", mhz); }
std::string channelNumber(std::uint16_t lcn) { return fixedWidth("0x%03hx   ", lcn); }

}  // namespace

std::string FreqPlan::formatFrequency(std::uint16_t lcn, char planLetter) const {
  if (hasBuiltInPlan(planLetter)) {
    for (const Band& b : kBands)
      if (b.letter == planLetter && lcn >= b.first && lcn <= b.last)
        return megahertz(b.baseMHz + b.stepMHz * (lcn - b.offset));
    return channelNumber(lcn);
  }
  for (const mapEntry* e = segments_ != nullptr ? segments_->head() : nullptr; e != nullptr; e = e->next.get()) {
    if ((e->stepMHz > 0 && lcn >= e->firstLcn) || lcn == e->firstLcn)
      return megahertz(e->baseMHz + e->stepMHz * (lcn - e->firstLcn));
  }
  return channelNumber(lcn);
}

int FreqPlan::isValidLcn(std::uint16_t lcn, char planLetter) const {
  std::uint16_t last = 838;
  if (planLetter == '9')
    last = 479;
  else if (planLetter >= 'A' && planLetter <= 'R')
    last = 1791;
  return lcn >= 1 && lcn <= last ? 1 : 0;
}

}  // namespace ltr
