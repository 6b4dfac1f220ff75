// The receiver models. Each differs from the others only in its row of the
// command-set table; the PCR1000 alone negotiates its rate and has volume
// and squelch commands.
#pragma once

#include "scanner/command_set.h"
#include "scanner/scanner.h"

namespace ltr {

template <const CommandSet& Set>
class TableScanner : public Scanner {
 public:
  TableScanner(comport* p, double baud) {
    attach(p, baud);
    sendStartup(Set);
  }
  void makeTuneCommand(ChannelTuning& a) override { buildTuneCommand(Set, a); }
  void release() override { sendBytes(Set.release); }
};

class NOSCANNER final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning& a) override { a.clearTuneCommand(); }
};

class PCR1000 final : public Scanner {
 public:
  PCR1000(comport* p, double baud);
  void makeTuneCommand(ChannelTuning& a) override { buildTuneCommand(commands::kPcr1000, a); }
  void setVolume(std::int32_t level) override;
  void setSquelch(std::int32_t level) override;
  void release() override { sendBytes(commands::kPcr1000.release); }

  // The receiver's rate code for a baud; 'rate' falls back to 38400 when
  // the receiver has no such rate.
  static std::string_view rateCommand(double& rate);
};

class AORScanner : public Scanner {
 public:
  AORScanner(comport* p, double baud) { attach(p, baud); }
  void makeTuneCommand(ChannelTuning& a) override { buildTuneCommand(commands::kAor, a); }
  void release() override { sendBytes(commands::kAor.release); }

 protected:
  AORScanner(comport* p, double baud, const CommandSet& startup) {
    attach(p, baud);
    sendStartup(startup);
  }
};

class AR8000 final : public AORScanner {
 public:
  AR8000(comport* p, double baud) : AORScanner(p, baud, commands::kAr8000) {}
};
class AR8200 final : public AORScanner {
 public:
  AR8200(comport* p, double baud) : AORScanner(p, baud, commands::kAr8200) {}
};
class AR5000 final : public AORScanner {
 public:
  AR5000(comport* p, double baud) : AORScanner(p, baud, commands::kAr5000) {}
};
class AR2700 final : public AORScanner {
 public:
  AR2700(comport* p, double baud) : AORScanner(p, baud, commands::kAr2700) {}
};

#define LTR_TABLE_MODEL(Name, Set)                         \
  class Name final : public TableScanner<commands::Set> { \
   public:                                                 \
    using TableScanner::TableScanner;                      \
  }
LTR_TABLE_MODEL(R10, kR10);
LTR_TABLE_MODEL(R8500, kR8500);
LTR_TABLE_MODEL(R7100, kR7100);
LTR_TABLE_MODEL(R7000, kR7000);
LTR_TABLE_MODEL(OPTO, kOpto);
LTR_TABLE_MODEL(OPTOCOM, kOptocom);
LTR_TABLE_MODEL(FRG9600, kFrg9600);
LTR_TABLE_MODEL(AR3000, kAr3000);
LTR_TABLE_MODEL(AR3000A, kAr3000a);
LTR_TABLE_MODEL(Kenwood, kKenwood);
LTR_TABLE_MODEL(BC895, kBc895);
LTR_TABLE_MODEL(VR5000, kVr5000);
LTR_TABLE_MODEL(VR5000SUB, kVr5000sub);
#undef LTR_TABLE_MODEL

}  // namespace ltr
