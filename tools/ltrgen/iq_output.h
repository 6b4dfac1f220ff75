// The generator's IQ output: a whole site as an SDR dongle records it, in
// the sample formats SDR tools write, and the truth of every repeater.
//
// The truth (--iq-truth FILE) is JSON lines, one object a line, every time
// in seconds of the recording (sample index / sample rate, the dongle's
// clock error included), every frequency in Hz:
//   {"kind":"site", "protocol", "duration", "sample_rate", "centre_hz",
//    "format", "samples", "ppm", "drift_ppm" (the change over the run),
//    "cn_db" (of a carrier at "reference_dbfs", in "cn_bandwidth_hz"; null:
//    no noise), "dc_dbfs", "iq_gain_db", "iq_phase_deg",
//    "data_deviation_hz", "voice_deviation_hz", "repeaters"}     first line
//   {"kind":"repeater", "channel", "rf_hz", "offset_hz" (against the
//    centre), "seen_hz" (where its carrier shows at the start, the error
//    applied), "seen_end_hz" (at the end), "level_dbfs", "cn_db"}
//   {"kind":"transmission", "channel", "rf_hz", "key_up", "key_down"}
//      the carrier's rise and its drop (on the last frame, or after the tail)
//   {"kind":"frame", "t", "channel", "rf_hz", "protocol", "hex", "mark",
//    "call"}  "hex" the bits after the sync as the burst monitor logs
//      them; "mark" "first" (a transmission's first frame), "cut" (too near
//      the end to be sure of) or null; "call" an index of the calls or null
//   {"kind":"call", "index", "start", "end", "channel", "rf_hz", "id" (hex,
//    as the tracker shows it), "group", "home" (null for Passport),
//    "tone_hz", "cut"}  start and end are its first frame and the end of its
//      last (its unkey); its voice, one tone of "tone_hz" at the voice
//      deviation, fills that span; no call on the air at the same time or
//      within 2 s of it has the same tone
// Lines come in that order: the site, the repeaters by channel, then the
// transmissions, frames and calls each in time order.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tools/encode/frame_encoder.h"
#include "tools/ltrgen/scenario.h"
#include "tools/ltrgen/site_traffic.h"
#include "tools/synth/iq_format.h"
#include "tools/synth/iq_site.h"
#include "tools/synth/synth.h"

namespace ltr {

struct IqOptions {
  std::string file;  // "-": standard output
  IqFileFormat format;
  bool formatGiven = false;
  std::string truth;
  double rate = 2400000;
  double centreHz = NAN;            // NAN: the middle of the repeaters
  double planFirstHz = 851.0125e6;  // the lowest channel's frequency
  double planStepHz = 25000;
  std::map<long, std::pair<double, double>> repeaters;  // channel: Hz and dBFS (NAN: the level)
  std::map<long, std::vector<GainPoint>> fades;         // channel: its fades in time order
  IqModulation modulation;
  IqReceiver receiver;  // rate and centre from above
};

// One repeater's keyed stretches and the frames in them, in site time.
struct RepeaterFrame {
  double at = 0;
  EncodedFrame frame;
  const char* mark = nullptr;
  int call = -1;
};
struct RepeaterKeying {
  std::vector<KeyedStretch> stretches;
  std::vector<RepeaterFrame> frames;
  struct Span {
    double keyUp, keyDown;
  };
  std::vector<Span> transmissions;
};

// Every repeater of the scenario (those its transmissions and traffic name,
// and those given), 0 standing for the lowest. False with `error`.
bool iqRepeaters(const Scenario& s, const std::vector<Transmission>& tx, const IqOptions& o,
                 std::vector<long>& channels, std::string& error);

// Renders and writes the recording, its SigMF metadata and the truth.
// Returns 0, or 1 with a message on standard error.
int writeIq(const IqOptions& o, const Scenario& s, const std::map<long, RepeaterKeying>& keying,
            const SiteCalls& calls, double duration, std::string& said);

}  // namespace ltr
