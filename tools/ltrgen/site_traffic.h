// Turns a scenario's events into what the site transmits: stretches of
// back-to-back frames, each with the time it starts.
#pragma once

#include <vector>

#include "tools/encode/frame_encoder.h"
#include "tools/ltrgen/scenario.h"

namespace ltr {

struct Transmission {
  double start = 0;  // seconds
  std::vector<EncodedFrame> frames;
};

// Bits of dotting before the first frame of a transmission.
constexpr int kLeadInBits = 24;

// In time order, none overlapping (at the nominal bit rate, with `bitSeconds`
// per bit). False with `error` naming the line of an event that does not
// fit its protocol.
bool siteTransmissions(const Scenario& s, double bitSeconds, std::vector<Transmission>& out,
                       std::string& error);

std::size_t transmissionBits(const Transmission& t);

// Bits a transmission takes on air (lead-in, frames, tail): transmissions
// are spaced by this whether or not the tail is sent.
// The transmission's bits: dotting, the frames back to back, and with
// `tailDotting` dotting after them (otherwise the carrier drops on the last
// frame, as on the air). No closing sync: a sync followed by dotting reads
// as a valid Passport frame (0x2aaaaaaaaaaaaaa) that the site never sent.
std::vector<std::uint8_t> transmissionStream(const Transmission& t, bool tailDotting);

}  // namespace ltr
