// Receiver command sets as data. Every model's start-up, tune and release
// bytes are one row of a constant table; the model classes only pick their
// row. Nothing here is ever read back from a receiver.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scanner/channel_tuning.h"

namespace ltr {

enum class TuneFormat : std::uint8_t {
  None,        // NOSCANNER: the command stays empty
  CivBcd,      // FE FE addr E0 cmd, five BCD pairs low first, FD
  Frg9600,     // 0A, (d1 d2) (d3 d4) (d5 d6) (d7 0)
  DigitText,   // prefix, d1..d7, suffix
  FreqText,    // the 8 characters of "%8.4f", suffix
  Vr5000,      // 10 Hz units as 32 bits big-endian, then one tail byte
};

struct CommandSet {
  std::array<std::string_view, 4> startup;  // sent in order; empty ones skipped
  std::string_view release;
  TuneFormat format;
  std::uint8_t address;  // CI-V receiver address, or the VR5000 tail byte
  std::uint8_t command;  // CI-V frequency command
  std::string_view prefix;
  std::string_view suffix;
};

namespace commands {
extern const CommandSet kPcr1000;
extern const CommandSet kR10, kR8500, kR7100, kR7000;
extern const CommandSet kOpto, kOptocom, kFrg9600;
extern const CommandSet kAor, kAr8000, kAr8200, kAr5000, kAr2700;
extern const CommandSet kAr3000, kAr3000a, kKenwood, kBc895;
extern const CommandSet kVr5000, kVr5000sub, kNone;
}  // namespace commands

// The seven digits d1..d7 (hundreds of MHz down to 100 Hz) of a channel's
// frequency text. False when the text holds no '.'. A blank in a digit
// place (below 100 MHz) reads as '0': receivers reject a blank there.
bool frequencyDigits(const ChannelTuning& a, std::array<char, 7>& digits);

// Fills a.tuneCommand / a.tuneCommandLength for the given command set.
void buildTuneCommand(const CommandSet& set, ChannelTuning& a);

}  // namespace ltr
