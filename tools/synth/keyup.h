// How a transmission begins: what the receiver hears between key-up and the
// first frame. Real sites send no preamble worth counting on: the carrier
// may sit unmodulated at either data level or at the centre for any time,
// or the frames may follow straight on the receiver's noise or on the end
// of another transmission.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/synth/synth.h"

namespace ltr {

enum class LeadKind { dotting, none, one, zero, centre, tail };

struct Lead {
  LeadKind kind = LeadKind::dotting;
  double seconds = 0;  // dotting: 24 bits whatever this says
};

constexpr int kDottingLeadBits = 24;

const char* leadName(LeadKind k);
// "KIND" or "KIND:SECONDS", KIND one of dotting none one zero centre tail.
bool parseLead(const std::string& text, Lead& out);

// Appends the stretches of one transmission keyed at `at`: the lead, then
// `bits` (frames and whatever follows them). A tail lead is the last
// `lead.seconds` of `otherBits`, sent by another transmitter at `other`'s
// level and offset, ending at `at`. Returns when `bits` begin.
double keyUp(std::vector<KeyedStretch>& out, double at, const Lead& lead,
             const std::vector<std::uint8_t>& bits, double bitSeconds,
             const std::vector<std::uint8_t>& otherBits = {}, const KeyedStretch& other = {0, {}});

}  // namespace ltr
