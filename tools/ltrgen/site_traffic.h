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
  std::vector<int> calls;  // beside each frame: the call it belongs to (an index of SiteCalls), or -1
  // The repeater that sends it: the event's repeater=, else its channel=;
  // 0 for one that names neither (a Passport site message).
  long repeater = 0;
};

// A call the scenario put on the air: its channel and the ID the tracker
// shows for it ((home << 8) + group for Regular LTR and Multi-Net, the
// talkgroup for Passport).
struct SentCall {
  long channel = 0;
  long id = 0;
};
using SiteCalls = std::vector<SentCall>;

// Bits of dotting before the first frame of a transmission.
constexpr int kLeadInBits = 24;

// In time order, none overlapping (at the nominal bit rate, with `bitSeconds`
// per bit). False with `error` naming the line of an event that does not
// fit its protocol.
// `calls`, when given, gets the calls the frames' tags name. With
// `perRepeater` only the transmissions of one repeater keep apart (and
// merge, with `overlap interleave`): every repeater has its own carrier.
bool siteTransmissions(const Scenario& s, double bitSeconds, std::vector<Transmission>& out,
                       std::string& error, SiteCalls* calls = nullptr, bool perRepeater = false);

std::size_t transmissionBits(const Transmission& t);

// Bits a transmission takes on air (lead-in, frames, tail): transmissions
// are spaced by this whether or not the tail is sent.
// The transmission's bits: dotting, the frames back to back, and with
// `tailDotting` dotting after them (otherwise the carrier drops on the last
// frame, as on the air). No closing sync: a sync followed by dotting reads
// as a valid Passport frame (0x2aaaaaaaaaaaaaa) that the site never sent.
std::vector<std::uint8_t> transmissionStream(const Transmission& t, bool tailDotting);

}  // namespace ltr
