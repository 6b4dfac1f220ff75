#include "scanner/model_table.h"

#include <array>
#include <new>

#include "scanner/models.h"
#include "scanner/rigctl.h"

namespace ltr {

namespace {

template <class Model>
Scanner* make(comport* port, double baud) {
  return new (std::nothrow) Model(port, baud);
}

Scanner* makeNone(comport*, double) { return new (std::nothrow) NOSCANNER(); }

constexpr std::array<ScannerModelInfo, 22> kModels{{
    {"PCR1000", 38400, "", &make<PCR1000>},
    {"R10", 9600, "", &make<R10>},
    {"R7000", 9600, "", &make<R7000>},
    {"R7100", 9600, "", &make<R7100>},
    {"R8500", 9600, "", &make<R8500>},
    {"AR8200", 19200, "", &make<AR8200>},
    {"AR8000", 9600, "CR mode", &make<AR8000>},
    {"AR5000", 9600, "", &make<AR5000>},
    {"AR2700", 4800, "", &make<AR2700>},
    {"AR3000", 4800, "", &make<AR3000>},
    {"AR3000A", 9600, "", &make<AR3000A>},
    {"KENWOOD", 4800, "", &make<Kenwood>},
    {"KENWOOD9600", 9600, "", &make<Kenwood>},
    {"FRG9600", 4800, "", &make<FRG9600>},
    {"BC895", 9600, "", &make<BC895>},
    {"BC245", 9600, "", &make<BC895>},
    {"OPTOCOM", 9600, "OPTOCOM", &make<OPTOCOM>},
    {"OPTO", 9600, "OS456/OS535", &make<OPTO>},
    {"VR5000", 4800, "Main VFO", &make<VR5000>},
    {"VR5000SUB", 4800, "Sub VFO (Set Main VFO within 20 MHz)", &make<VR5000SUB>},
    {"RIGCTL", 9600, "rig-control daemon or SDR program on TRACKCOMn=tcp:HOST:4532", &make<RIGCTL>},
    {"NONE", 0, "", &makeNone},
}};

}  // namespace

std::span<const ScannerModelInfo> scannerModels() { return kModels; }

const ScannerModelInfo* findScannerModel(std::string_view upperName) {
  for (const auto& m : kModels)
    if (m.name == upperName) return &m;
  return nullptr;
}

}  // namespace ltr
