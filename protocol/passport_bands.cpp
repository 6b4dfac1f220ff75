#include "protocol/passport_bands.h"

namespace ltr {

const std::array<PassportBand, 16> kPassportBands{{
    {"800MHz", 851.0, 0.0125, 2048, 0.0, 0.0},
    {"900MHz", 935.0, 0.0125, 2048, 0.0, 0.0},
    {"B:02", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"B:03", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"B:04", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"450MHz", 450.0, 0.0125, 2048, 0.0, 0.0},
    {"460MHz", 460.0, 0.0125, 2048, 0.0, 0.0},
    {"470MHz", 470.0, 0.0125, 2048, 0.0, 0.0},
    {"480MHz", 480.0, 0.0125, 2048, 0.0, 0.0},
    {"490MHz", 490.0, 0.0125, 2048, 0.0, 0.0},
    {"B:10", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"400MHz", 400.0, 0.0125, 2048, 0.0, 0.0},
    {"B:12", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"216MHz", 216.0, 0.00625, 320, 220.0, 0.00625},
    {"B:14", 0.0, 0.0125, 2048, 0.0, 0.0},
    {"B:15", 0.0, 0.0125, 2048, 0.0, 0.0},
}};

double bandFrequency(int bandIndex, int lcn) {
  const PassportBand& b = kPassportBands[static_cast<unsigned>(bandIndex) & 0xFu];
  if (lcn < b.splitLcn) return b.baseMHz + lcn * b.stepMHz;
  return b.secondBaseMHz + (lcn - b.splitLcn) * b.secondStepMHz;
}

const char* bandName(int bandIndex) { return kPassportBands[static_cast<unsigned>(bandIndex) & 0xFu].bandName; }

}  // namespace ltr
