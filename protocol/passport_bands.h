// Passport bands, indexed by the band number a site-information message
// carries. An LCN below the split counts from the first base, the rest from
// the second.
#pragma once

#include <array>
#include <string_view>

namespace ltr {

struct PassportBand {
  const char* bandName;
  double baseMHz;
  double stepMHz;
  int splitLcn;
  double secondBaseMHz;
  double secondStepMHz;
};

extern const std::array<PassportBand, 16> kPassportBands;

// Index is taken modulo 16.
double bandFrequency(int bandIndex, int lcn);
const char* bandName(int bandIndex);

}  // namespace ltr
