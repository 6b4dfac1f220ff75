// ltrgen: test signals of an LTR-family site from a text scenario.
//
//   ltrgen SCENARIO (--audio FILE.wav|.flac | --pcm | --edges FILE | --iq FILE|-)
//          [--truth FILE] [--calls FILE] [--rate HZ] [--amplitude A] [--ebn0 DB] [--voice DB]
//          [--dc X] [--ppm PPM] [--jitter US] [--invert] [--gain T:DB[:RAMP]]...
//          [--seed N] [--duration S] [--lead KIND[:SECONDS]] [--unkeyed DB]
//          [--key-step DC:DB] [--tail-dotting] [--bit-rate BPS] [--tx-filter ORDER:HZ]
//
// --pcm writes raw signed 16-bit little-endian mono to standard output.
// --voice is the voice level against the data's, --dc the DC offset in units
// of the data's amplitude, --ppm the site's clock error (positive: fast),
// --gain a level step at T seconds (or a fade over RAMP seconds).
// --lead is how every transmission begins after key-up: dotting (24 bits,
// the default), none (frames straight after the noise), one or zero (the
// carrier unmodulated at that data level), centre (at the centre), tail (the
// last SECONDS of another transmitter's frames, at its own level and
// offset). --tail-dotting ends every transmission with 80 bits of dotting;
// by default it ends on its last frame. --unkeyed is the Eb/N0 of the receiver's noise while no transmitter
// is keyed (default: the same noise throughout); --key-step gives each
// transmission its own DC offset and level, +DC and +DB and then -DC and
// -DB in turn.
// The truth file lists every frame sent: "SECONDS PROTOCOL HEX [MARK]", HEX
// the frame's bits after the sync as the burst monitor's log shows them,
// MARK "first" for the first frame of a transmission, "tail" for the other
// transmitter's frames of a tail lead and "cut" for a frame that ends too
// near (or past) the end of the recording to be sure of; a scorer counts
// those two neither way.
// --iq makes the complex baseband of the whole site as an SDR dongle
// records it (tools/ltrgen/iq_output.h, where its truth is described).
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/synth/keyup.h"
#include "tools/synth/synth.h"
#include "slicer/slicer.h"
#include "capture/edge_log.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/ltrgen/scenario.h"
#include "tools/ltrgen/iq_output.h"
#include "tools/ltrgen/site_traffic.h"

namespace ltr {
namespace {

// A day: the longest recording, and the latest a level step may come.
constexpr double kMostSeconds = 86400;
constexpr double kMaxChannel = 0xFFFFFF;

struct Options {
  std::string scenario, audio, edges, truth, calls;
  bool pcm = false;
  bool talkerTones = false;
  bool tailDotting = false;
  double rate = 48000, amplitude = 0.03;
  double duration = -1;
  bool haveSeed = false;
  std::uint64_t seed = 1;
  Impairments imp;
  Lead lead;
  double stepDc = 0, stepDb = 0;
  bool iq = false;
  IqOptions iqo;
  std::string audioOnly;  // the first option given that only audio takes
};

constexpr const char* kUsage =
    "usage: ltrgen SCENARIO (--audio FILE | --pcm | --edges FILE | --iq FILE) [--truth FILE]\n"
    "              [--calls FILE] [--rate HZ] [--amplitude A] [--ebn0 DB] [--voice DB] [--dc X]\n"
    "              [--ppm PPM] [--jitter US] [--invert] [--gain T:DB[:RAMP]]...\n"
    "              [--seed N] [--duration S] [--lead KIND[:SECONDS]] [--unkeyed DB]\n"
    "              [--key-step DC:DB] [--tail-dotting] [--bit-rate BPS]\n"
    "              [--tx-filter ORDER:HZ]\n"
    "       IQ: [--iq-format F] [--iq-rate SPS] [--centre MHZ] [--plan MHZ:KHZ]\n"
    "              [--repeater CH:MHZ[:DBFS]]... [--level DBFS] [--cn DB] [--dongle-ppm PPM]\n"
    "              [--drift PPM] [--dc-spike DBFS] [--iq-imbalance DB:DEG] [--data-dev HZ]\n"
    "              [--voice-dev HZ] [--fade CH:T:DB[:RAMP]]... [--iq-truth FILE]\n";

constexpr const char* kHelp =
    "Makes the signal of an LTR-family site from a text scenario (the format is at\n"
    "the top of tools/ltrgen/scenario.h; examples in samples/audio/*.scn).\n"
    "\n"
    "One output:\n"
    "  --audio FILE        discriminator audio, WAV, or FLAC when FILE ends in .flac\n"
    "  --pcm               raw signed 16-bit little-endian mono on standard output\n"
    "  --edges FILE        an edge log, as TRACKCOM1=edges:FILE plays it\n"
    "  --iq FILE           complex baseband of every repeater as an SDR dongle records\n"
    "                      it; - is standard output\n"
    "Options:\n"
    "  --truth FILE        every frame sent: SECONDS PROTOCOL HEX, for ltrscore\n"
    "  --calls FILE        every call sent: START END CHANNEL ID (seconds of its\n"
    "                      first frame and of its carrier's drop, the channel and\n"
    "                      the ID in hex as the tracker shows it)\n"
    "  --rate HZ           audio samples a second, 8000 to 192000 (48000)\n"
    "  --amplitude A       the data's peak level, above 0 up to 1 (0.03)\n"
    "  --ebn0 DB           white noise at this Eb/N0, -30 to 100 (none)\n"
    "  --voice DB          voice at this level against the data's, -60 to 60 (none)\n"
    "  --talker-tones      each call's voice a tone of its ID's own, 400 + 50 x\n"
    "                      (ID mod 47) Hz, 6 dB below the data's level\n"
    "  --dc X              DC offset in units of the data's amplitude, -100 to 100\n"
    "  --ppm PPM           the site's clock error, positive is fast, -10000 to 10000\n"
    "  --bit-rate BPS      the site's bit rate before its clock error, 250 to 350\n"
    "                      (297.9, the receiver's own; real sites send 300)\n"
    "  --tx-filter O:HZ    the transmitter's low-pass, Butterworth of order O (1 to\n"
    "                      8) at HZ (150 to 300); 2:300 unless given\n"
    "  --jitter US         random timing jitter of the edges, 0 to 10000 microseconds\n"
    "  --invert            the other polarity\n"
    "  --gain T:DB[:RAMP]  a level step of -60 to 60 dB at T seconds, or a fade over\n"
    "                      RAMP seconds; may be given more than once\n"
    "  --seed N            the random seed, a whole number (the scenario's)\n"
    "  --duration S        seconds to make, at most 86400 (the scenario's)\n"
    "  --lead KIND[:S]     key every transmission up after a lead-in: dotting (the\n"
    "                      default), none, one, zero, centre (carrier at a data level\n"
    "                      or the centre), tail (the end of another transmission)\n"
    "  --unkeyed DB        receiver noise between transmissions, at this Eb/N0 of\n"
    "                      the data (lower is louder), -30 to 100\n"
    "  --key-step DC:DB    each transmission a DC offset of up to DC (at most 100)\n"
    "                      and a level step of up to DB (at most 60)\n"
    "  --tail-dotting      end every transmission with 80 bits of dotting (default:\n"
    "                      the carrier drops on the last frame, as on the air)\n"
    "IQ (the site's every repeater an FM carrier, keyed while it transmits):\n"
    "  --iq-format F       cu8 (rtl_sdr's), cs8, cs16, cf32, or sigmf (FILE.sigmf-data\n"
    "                      and FILE.sigmf-meta, cu8 samples) or sigmf-cs8, sigmf-cs16,\n"
    "                      sigmf-cf32; by FILE's extension unless given, else cu8\n"
    "  --iq-rate SPS       samples a second, 48000 to 3200000 (2400000)\n"
    "  --centre MHZ        the dongle's centre frequency (the middle of the site,\n"
    "                      moved off any carrier)\n"
    "  --plan MHZ:KHZ      the lowest channel at MHZ, each next number KHZ higher,\n"
    "                      1 to 1000 kHz (851.0125:25)\n"
    "  --repeater CH:MHZ[:DBFS]  channel CH at MHZ (and its own level); may be given\n"
    "                      more than once; a channel not given follows the plan\n"
    "  --fade CH:T:DB[:RAMP]  repeater CH's level steps by -60 to 60 dB at T seconds,\n"
    "                      or fades there over RAMP seconds; may be given more than once\n"
    "  --level DBFS        every carrier's power against full scale, -100 to 0 (-20)\n"
    "  --cn DB             thermal noise: the C/N of a carrier at --level in 12.5 kHz,\n"
    "                      -20 to 100 (30)\n"
    "  --dongle-ppm PPM    the dongle's frequency error, -500 to 500; positive is fast,\n"
    "                      so carriers show lower (0)\n"
    "  --drift PPM         how far the error moves over the run, -100 to 100 (0)\n"
    "  --dc-spike DBFS     the DC spike at the centre, -120 to 0 (none)\n"
    "  --iq-imbalance DB:DEG  Q's gain against I's (at most 6 dB) and its phase\n"
    "                      error (at most 30 degrees) (none)\n"
    "  --data-dev HZ       the data's peak deviation, 100 to 5000 (1000)\n"
    "  --voice-dev HZ      the voice tone's peak deviation, 0 to 5000 (3000); every\n"
    "                      call has its own tone\n"
    "  --iq-truth FILE     what every repeater sent: JSON lines (site, repeaters,\n"
    "                      transmissions, frames, calls with their tones)\n"
    "  -h, --help          this text\n"
    "\n"
    "Prints one line: what it wrote, the duration and the frames sent. Exit 0 when\n"
    "written, 1 on a bad scenario or a file that cannot be written, 2 on bad\n"
    "arguments.\n"
    "\n"
    "Examples:\n"
    "  ltrgen samples/audio/regular.scn --audio sig.wav --ebn0 12 --truth truth.txt\n"
    "  ltrgen samples/audio/passport.scn --pcm --truth truth.txt | TRACKCOM1=audio:- quorvex\n"
    "  ltrgen samples/tracker/busy.scn --iq site.cu8 --iq-rate 480000 --dongle-ppm 60 \\\n"
    "         --drift 1 --iq-truth site.jsonl\n";

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "ltrgen: %s\n%s", why, kUsage);
  std::exit(2);
}

bool helpAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

// Frames whole within the recording, by the truth file's rule.
const char* protocolTitle(Protocol p) {
  switch (p) {
    case Protocol::regular: return "Regular LTR";
    case Protocol::multiNet: return "Multi-Net";
    case Protocol::passport: return "Passport";
  }
  return "?";
}

// The one line of a run that wrote its output; on standard error when the
// signal itself goes to standard output.
void sayWritten(const Options& o, const Scenario& s, std::size_t frames, const std::string& iqSaid = {}) {
  std::string what;
  if (o.iq) what = iqSaid;
  else if (o.pcm) what = "raw PCM to standard output";
  else if (!o.edges.empty()) what = "edge log " + o.edges;
  else what = "audio " + o.audio;
  if (o.edges.empty() && !o.iq) what += " (" + std::to_string(static_cast<long>(o.rate)) + " Hz)";
  if (!o.truth.empty()) what += " and truth " + o.truth;
  if (!o.iqo.truth.empty()) what += " and IQ truth " + o.iqo.truth;
  std::fprintf(o.pcm || (o.iq && o.iqo.file == "-") ? stderr : stdout, "ltrgen: wrote %s: %.1f s, frames sent: %s %zu\n", what.c_str(),
               s.duration, protocolTitle(s.protocol), frames);
}

[[noreturn]] void outOfRange(const char* flag, const char* text, double lo, double hi) {
  char why[200];
  std::snprintf(why, sizeof why, "%s %s: must be from %g to %g", flag, text, lo, hi);
  usage(why);
}

// Every number has a range: the generator's work and memory grow with some
// of them (a clock error of 1e12 ppm stretches the site without end).
double number(const char* flag, const char* text, double lo, double hi) {
  if (!text) usage((std::string(flag) + " needs a value").c_str());
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno || end == text || *end || !std::isfinite(v)) usage((std::string(flag) + ": not a number").c_str());
  if (v < lo || v > hi) outOfRange(flag, text, lo, hi);
  return v;
}

std::uint64_t seedNumber(const char* text) {
  if (!text) usage("--seed needs a value");
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || end == text || *end || text[0] == '-') usage("--seed: a whole number from 0 to 18446744073709551615");
  return v;
}

GainPoint gainStep(const std::string& g) {
  GainPoint p{0, 0, 0};
  char tail = 0;
  const int n = std::sscanf(g.c_str(), "%lf:%lf:%lf%c", &p.atSeconds, &p.gainDb, &p.rampSeconds, &tail);
  if (n < 2 || n > 3 || !std::isfinite(p.atSeconds) || !std::isfinite(p.gainDb) || !std::isfinite(p.rampSeconds))
    usage("--gain wants T:DB or T:DB:RAMP");
  if (p.atSeconds < 0 || p.atSeconds > kMostSeconds) outOfRange("--gain T", g.c_str(), 0, kMostSeconds);
  if (p.gainDb < -60 || p.gainDb > 60) outOfRange("--gain DB", g.c_str(), -60, 60);
  if (p.rampSeconds < 0 || p.rampSeconds > kMostSeconds) outOfRange("--gain RAMP", g.c_str(), 0, kMostSeconds);
  return p;
}

// "A:B" or "A:B:C" of numbers; false unless `least` to 3 of them and nothing else.
bool numbers(const std::string& text, int least, double (&v)[3], int& got) {
  char tail = 0;
  v[2] = NAN;
  got = std::sscanf(text.c_str(), "%lf:%lf:%lf%c", &v[0], &v[1], &v[2], &tail);
  if (got < least || got > 3) return false;
  for (int k = 0; k < got; ++k)
    if (!std::isfinite(v[k])) return false;
  return true;
}

// The IQ output's options; false when `a` is none of them.
bool parseIq(Options& o, const std::string& a, const char* next, int& i) {
  IqOptions& q = o.iqo;
  auto take = [&] {
    if (!next) usage((a + " needs a value").c_str());
    ++i;
    return std::string(next);
  };
  double v[3];
  int got = 0;
  if (a == "--iq") {
    q.file = take();
    o.iq = true;
  } else if (a == "--iq-format") {
    if (!parseIqFormat(take(), q.format))
      usage("--iq-format wants cu8, cs8, cs16, cf32, sigmf, sigmf-cs8, sigmf-cs16 or sigmf-cf32");
    q.formatGiven = true;
  } else if (a == "--iq-truth") {
    q.truth = take();
  } else if (a == "--iq-rate") {
    q.rate = number("--iq-rate", next, 48000, 3200000);
    ++i;
  } else if (a == "--centre") {
    q.centreHz = number("--centre", next, 1, 6000) * 1e6;
    ++i;
  } else if (a == "--plan") {
    const std::string t = take();
    if (!numbers(t, 2, v, got) || got != 2 || v[0] < 1 || v[0] > 6000 || v[1] < 1 || v[1] > 1000)
      usage("--plan wants MHZ:KHZ, MHZ 1 to 6000 and KHZ 1 to 1000");
    q.planFirstHz = v[0] * 1e6;
    q.planStepHz = v[1] * 1e3;
  } else if (a == "--repeater") {
    const std::string t = take();
    if (!numbers(t, 2, v, got) || v[0] < 1 || v[0] > kMaxChannel || v[0] != std::floor(v[0]) || v[1] < 1 ||
        v[1] > 6000 || (got == 3 && (v[2] < -100 || v[2] > 0)))
      usage("--repeater wants CH:MHZ or CH:MHZ:DBFS, CH a channel number, MHZ 1 to 6000, DBFS -100 to 0");
    q.repeaters[static_cast<long>(v[0])] = {v[1] * 1e6, got == 3 ? v[2] : NAN};
  } else if (a == "--fade") {
    const std::string t = take();
    double w[4] = {0, 0, 0, 0};
    char tail = 0;
    const int n = std::sscanf(t.c_str(), "%lf:%lf:%lf:%lf%c", &w[0], &w[1], &w[2], &w[3], &tail);
    bool ok = n >= 3 && n <= 4;
    for (int k = 0; ok && k < n; ++k) ok = std::isfinite(w[k]);
    if (!ok || w[0] < 1 || w[0] > kMaxChannel || w[0] != std::floor(w[0]) || w[1] < 0 || w[1] > kMostSeconds ||
        std::fabs(w[2]) > 60 || w[3] < 0 || w[3] > kMostSeconds)
      usage("--fade wants CH:T:DB or CH:T:DB:RAMP, T and RAMP 0 to 86400 seconds, DB -60 to 60");
    auto& list = q.fades[static_cast<long>(w[0])];
    list.push_back({w[1], w[2], w[3]});
    std::stable_sort(list.begin(), list.end(),
                     [](const GainPoint& x, const GainPoint& y) { return x.atSeconds < y.atSeconds; });
  } else if (a == "--level") {
    q.receiver.referenceDbfs = number("--level", next, -100, 0);
    ++i;
  } else if (a == "--cn") {
    q.receiver.cnDb = number("--cn", next, -20, 100);
    ++i;
  } else if (a == "--dongle-ppm") {
    q.receiver.ppm = number("--dongle-ppm", next, -500, 500);
    ++i;
  } else if (a == "--drift") {
    q.receiver.driftPpm = number("--drift", next, -100, 100);
    ++i;
  } else if (a == "--dc-spike") {
    q.receiver.dcDbfs = number("--dc-spike", next, -120, 0);
    ++i;
  } else if (a == "--iq-imbalance") {
    const std::string t = take();
    if (!numbers(t, 2, v, got) || got != 2 || std::fabs(v[0]) > 6 || std::fabs(v[1]) > 30)
      usage("--iq-imbalance wants DB:DEG, DB at most 6 and DEG at most 30");
    q.receiver.iqGainDb = v[0];
    q.receiver.iqPhaseDeg = v[1];
  } else if (a == "--data-dev") {
    q.modulation.dataDeviationHz = number("--data-dev", next, 100, 5000);
    ++i;
  } else if (a == "--voice-dev") {
    q.modulation.voiceDeviationHz = number("--voice-dev", next, 0, 5000);
    ++i;
  } else {
    return false;
  }
  return true;
}

Options parse(int argc, char** argv) {
  Options o;
  o.iqo.receiver.cnDb = 30;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    static const char* const kAudioOnly[] = {"--rate", "--amplitude", "--ebn0",    "--voice",   "--dc",
                                             "--jitter", "--gain",    "--unkeyed", "--key-step"};
    for (const char* k : kAudioOnly)
      if (a == k && o.audioOnly.empty()) o.audioOnly = a;
    if (parseIq(o, a, next, i)) continue;
    auto take = [&] {
      if (!next) usage((a + " needs a value").c_str());
      ++i;
      return std::string(next);
    };
    if (a == "--audio") o.audio = take();
    else if (a == "--edges") o.edges = take();
    else if (a == "--truth") o.truth = take();
    else if (a == "--calls") o.calls = take();
    else if (a == "--pcm") o.pcm = true;
    else if (a == "--talker-tones") o.talkerTones = true;
    else if (a == "--tail-dotting") o.tailDotting = true;
    else if (a == "--invert") o.imp.inverted = true;
    else if (a == "--rate") { o.rate = number("--rate", next, 8000, 192000); ++i; }
    else if (a == "--amplitude") { o.amplitude = number("--amplitude", next, 1e-6, 1); ++i; }
    else if (a == "--ebn0") { o.imp.ebN0Db = number("--ebn0", next, -30, 100); ++i; }
    else if (a == "--voice") { o.imp.voiceDb = number("--voice", next, -60, 60); ++i; }
    else if (a == "--dc") { o.imp.dcOffset = number("--dc", next, -100, 100); ++i; }
    else if (a == "--ppm") { o.imp.clockPpm = number("--ppm", next, -10000, 10000); ++i; }
    else if (a == "--bit-rate") { o.imp.bitRate = number("--bit-rate", next, 250, 350); ++i; }
    else if (a == "--tx-filter") {
      const std::string f = take();
      int order = 0;
      double hz = 0;
      char tail = 0;
      if (std::sscanf(f.c_str(), "%d:%lf%c", &order, &hz, &tail) != 2 || order < 1 || order > 8 ||
          !(hz >= 150 && hz <= 300))
        usage("--tx-filter wants ORDER:HZ, ORDER 1 to 8 and HZ 150 to 300");
      o.imp.txFilterOrder = order;
      o.imp.txFilterHz = hz;
    }
    else if (a == "--jitter") { o.imp.jitterUs = number("--jitter", next, 0, 10000); ++i; }
    else if (a == "--duration") { o.duration = number("--duration", next, 1e-3, kMostSeconds); ++i; }
    else if (a == "--seed") { o.seed = seedNumber(next); o.haveSeed = true; ++i; }
    else if (a == "--lead") {
      if (!parseLead(take(), o.lead)) usage("--lead wants dotting, none, one, zero, centre or tail, then :SECONDS");
    }
    else if (a == "--unkeyed") { o.imp.unkeyedEbN0Db = number("--unkeyed", next, -30, 100); ++i; }
    else if (a == "--key-step") {
      const std::string g = take();
      if (std::sscanf(g.c_str(), "%lf:%lf", &o.stepDc, &o.stepDb) != 2 || !std::isfinite(o.stepDc) ||
          !std::isfinite(o.stepDb) || std::fabs(o.stepDc) > 100 || std::fabs(o.stepDb) > 60)
        usage("--key-step wants DC:DB, DC at most 100 and DB at most 60");
    }
    else if (a == "--gain") o.imp.gain.push_back(gainStep(take()));
    else if (!a.empty() && a[0] == '-') usage(("unknown option " + a).c_str());
    else if (o.scenario.empty()) o.scenario = a;
    else usage("one scenario only");
  }
  if (o.scenario.empty()) usage("no scenario");
  if ((!o.audio.empty()) + (!o.edges.empty()) + o.pcm + o.iq != 1) usage("choose one of --audio, --pcm, --edges, --iq");
  if (o.iq) {
    if (!o.audioOnly.empty()) usage((o.audioOnly + " is for audio; the IQ output takes --cn for its noise").c_str());
    if (o.lead.kind == LeadKind::tail) usage("--lead tail is for audio: every repeater of the IQ has its own carrier");
    if (!o.iqo.formatGiven && !iqFormatByName(o.iqo.file, o.iqo.format)) o.iqo.format = {};
    if (o.iqo.file == "-" && o.iqo.format.sigmf) usage("SigMF is two files: --iq - takes cu8, cs8, cs16 or cf32");
  } else if (o.iqo.formatGiven || !o.iqo.truth.empty()) {
    usage("--iq-format and --iq-truth go with --iq");
  }
  if (o.rate < 8000 || o.rate > 192000) usage("--rate must be 8000 to 192000");
  if (!(o.amplitude > 0 && o.amplitude <= 1)) usage("--amplitude must be above 0, at most 1");
  return o;
}

struct TruthFrame {
  double at;
  const EncodedFrame* frame;
  const char* mark;
};

// A transmission's own bits: the dotting lead (unless another is asked
// for), the frames, and the dotting tail when asked for.
std::vector<std::uint8_t> ownBits(const Options& o, const Transmission& t) {
  if (o.lead.kind == LeadKind::dotting) return transmissionStream(t, o.tailDotting);
  BitStream bits;
  for (const EncodedFrame& f : t.frames) appendFrame(bits, f);
  if (o.tailDotting) appendDotting(bits, kFrameTailBits);
  return bits;
}

// Seconds a transmission is keyed before its frames (a tail is another's).
double leadSeconds(const Options& o, double bitSeconds) {
  switch (o.lead.kind) {
    case LeadKind::dotting: return kLeadInBits * bitSeconds;
    case LeadKind::none: return 0;
    default: return o.lead.seconds;
  }
}

// Moves transmissions apart so that each lead fits before its frames; with
// --iq only those of one repeater.
void makeRoomForLeads(const Options& o, std::vector<Transmission>& tx, double bitSeconds, double duration) {
  if (o.lead.kind == LeadKind::dotting) return;
  const double lead = o.lead.kind == LeadKind::none ? 0 : o.lead.seconds;
  std::map<long, double> freeAt;
  for (Transmission& t : tx) {
    double& free = freeAt[o.iq ? t.repeater : 0];
    t.start = std::max(t.start, free);
    std::size_t bits = kFrameTailBits;
    for (const EncodedFrame& f : t.frames) bits += static_cast<std::size_t>(kSyncBits + f.bitCount);
    free = t.start + lead + static_cast<double>(bits) * bitSeconds + 0.05;
  }
  std::erase_if(tx, [&](const Transmission& t) { return t.start >= duration; });
}

// The latest transmission before `i` whose last frame is none of i's.
std::size_t otherTransmitter(const std::vector<Transmission>& tx, std::size_t i) {
  if (i == 0) return 0;
  for (std::size_t k = i; k-- > 0;) {
    if (tx[k].frames.empty()) continue;
    const std::uint64_t last = tx[k].frames.back().bits;
    if (std::none_of(tx[i].frames.begin(), tx[i].frames.end(),
                     [&](const EncodedFrame& f) { return f.bits == last; }))
      return k;
  }
  return i - 1;
}

// The audio's stretches, and every frame with where it starts.
void keyTransmissions(const Options& o, const std::vector<Transmission>& tx, double bitSeconds,
                      std::vector<KeyedStretch>& st, std::vector<TruthFrame>& truth) {
  const double lead = leadSeconds(o, bitSeconds);
  for (std::size_t i = 0; i < tx.size(); ++i) {
    const Transmission& t = tx[i];
    // A tail is the end of the transmission before (or of this one's frames
    // for the first), from a transmitter 4 dB weaker and 1.5 A off centre;
    // of another call than this one's (a group's answer follows its own call).
    const Transmission& other = tx[otherTransmitter(tx, i)];
    BitStream otherBits;
    for (const EncodedFrame& f : other.frames) appendFrame(otherBits, f);
    KeyedStretch prior{0, {}};
    prior.gainDb = -4;
    prior.dcOffset = 1.5;
    const double keyAt = o.lead.kind == LeadKind::tail ? t.start + o.lead.seconds : t.start;
    const Lead l = o.lead.kind == LeadKind::dotting ? Lead{LeadKind::none, 0} : o.lead;
    keyUp(st, keyAt, l, ownBits(o, t), bitSeconds, otherBits, prior);
    if (o.stepDc != 0 || o.stepDb != 0) {
      const double sign = i % 2 == 0 ? 1.0 : -1.0;
      st.back().dcOffset = sign * o.stepDc;
      st.back().gainDb = sign * o.stepDb;
    }
    if (o.lead.kind == LeadKind::tail && st.size() >= 2 && st[st.size() - 2].bits.size() > 0) {
      // The other transmitter's whole frames within the tail, last first.
      double end = keyAt;
      const double from = st[st.size() - 2].startSeconds;
      for (std::size_t k = other.frames.size(); k-- > 0;) {
        const double at = end - (kSyncBits + other.frames[k].bitCount) * bitSeconds;
        if (at < from - 1e-9) break;
        truth.push_back({at, &other.frames[k], "tail"});
        end = at;
      }
    }
    double at = (o.lead.kind == LeadKind::tail ? keyAt : t.start + lead);
    bool first = true;
    for (const EncodedFrame& fr : t.frames) {
      truth.push_back({at, &fr, first ? "first" : nullptr});
      first = false;
      at += (kSyncBits + fr.bitCount) * bitSeconds;
    }
  }
  std::stable_sort(truth.begin(), truth.end(), [](const TruthFrame& a, const TruthFrame& b) { return a.at < b.at; });
}

// The frames the truth lists as this site's: whole within the recording,
// the other transmitter's left out.
std::size_t framesSent(const std::vector<TruthFrame>& truth, double bitSeconds, double duration) {
  std::size_t n = 0;
  for (const TruthFrame& t : truth) {
    const bool whole = t.at + (kSyncBits + t.frame->bitCount) * bitSeconds <= duration;
    const bool other = t.mark != nullptr && std::strcmp(t.mark, "tail") == 0;
    if (whole && !other) ++n;
  }
  return n;
}

bool writeTruth(const Options& o, const Scenario& s, const std::vector<TruthFrame>& truth,
                double bitSeconds, double duration) {
  if (o.truth.empty()) return true;
  std::FILE* f = std::fopen(o.truth.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.truth.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(f, "# ltrgen truth: SECONDS PROTOCOL HEX [MARK] (frame bits after the sync)\n");
  std::fprintf(f, "# duration %.6f\n", duration);
  for (const TruthFrame& t : truth) {
    const EncodedFrame& fr = *t.frame;
    // A frame whose sync the recording does not hold was never begun.
    if (t.at + kSyncBits * bitSeconds > duration) continue;
    // One near or past the end may or may not be decoded (its last bits may
    // come from the line the recording leaves still): it counts neither way.
    const double end = t.at + (kSyncBits + fr.bitCount) * bitSeconds;
    const char* mark = end + 40 * bitSeconds > duration ? "cut" : t.mark;
    std::fprintf(f, "%.6f %s %0*llx%s%s\n", t.at, protocolName(s.protocol), fr.bitCount == 31 ? 8 : 15,
                 static_cast<unsigned long long>(fr.bits), mark ? " " : "", mark ? mark : "");
  }
  return std::fclose(f) == 0;
}

struct CallSpan {
  double first = -1, end = 0;
};

// Each call's first frame and the end of its last (its unkey), from where
// keyTransmissions put the frames.
std::vector<CallSpan> callSpans(const Options& o, const std::vector<Transmission>& tx, const SiteCalls& calls,
                                double bitSeconds) {
  std::vector<CallSpan> spans(calls.size());
  const double lead = leadSeconds(o, bitSeconds);
  for (const Transmission& t : tx) {
    double at = t.start + lead;
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
      const double next = at + (kSyncBits + t.frames[i].bitCount) * bitSeconds;
      if (const int c = t.calls[i]; c >= 0 && static_cast<std::size_t>(c) < spans.size()) {
        if (spans[c].first < 0) spans[c].first = at;
        spans[c].end = next;
      }
      at = next;
    }
  }
  return spans;
}

// "cut" for a call the recording ends in.
bool writeCalls(const Options& o, const std::vector<Transmission>& tx, const SiteCalls& calls,
                double bitSeconds, double duration) {
  if (o.calls.empty()) return true;
  const std::vector<CallSpan> spans = callSpans(o, tx, calls, bitSeconds);
  std::FILE* f = std::fopen(o.calls.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.calls.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(f, "# ltrgen calls: START END CHANNEL ID [cut] (seconds; the ID in hex)\n");
  std::vector<std::size_t> order(calls.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
  for (const std::size_t i : order) {
    if (spans[i].first < 0 || spans[i].first >= duration) continue;
    std::fprintf(f, "%.3f %.3f %ld %04lx%s\n", spans[i].first, spans[i].end, calls[i].channel,
                 static_cast<unsigned long>(calls[i].id), spans[i].end > duration ? " cut" : "");
  }
  return std::fclose(f) == 0;
}

int writeAudio(const Options& o, const std::vector<KeyedStretch>& st, double duration) {
  AudioSynth synth(o.rate, o.amplitude, o.imp);
  if (o.pcm) {
    std::signal(SIGPIPE, SIG_IGN);
    bool ok = true;
    std::vector<unsigned char> bytes;
    synth.render(st, duration, [&](const float* x, std::size_t n) {
      if (!ok) return;
      bytes.resize(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        const auto v = static_cast<std::int16_t>(std::lrint(x[i] * 32767.0f));
        bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
      }
      ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    });
    // A reader that stops early is not an error of ours.
    return std::fflush(stdout) == 0 || errno == EPIPE ? 0 : 1;
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(o.rate);
  info.channels = 1;
  const bool flac = o.audio.size() > 5 && o.audio.compare(o.audio.size() - 5, 5, ".flac") == 0;
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(o.audio.c_str(), SFM_WRITE, &info);
  if (!f) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.audio.c_str(), sf_strerror(nullptr));
    return 1;
  }
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  synth.render(st, duration, [&](const float* x, std::size_t n) {
    sf_write_float(f, x, static_cast<sf_count_t>(n));
  });
  return sf_close(f) == 0 ? 0 : 1;
}

int writeEdges(const Options& o, const std::vector<Transmission>& tx, double duration) {
  std::FILE* f = std::fopen(o.edges.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.edges.c_str(), std::strerror(errno));
    return 1;
  }
  std::fprintf(f, "# ltrgen edge log: INTERVAL LEVEL\n");
  std::uint64_t last = 0;
  bool level = false;
  for (std::size_t i = 0; i < tx.size(); ++i) {
    EdgeTiming t;
    // The encoder counts longer bits as positive; the bit rate is a clock error too.
    t.clockPpm = o.imp.bitRate == kControlBitRate
                     ? -o.imp.clockPpm
                     : -((o.imp.bitRate / kControlBitRate) * (1.0 + o.imp.clockPpm * 1e-6) - 1.0) * 1e6;
    t.jitterCounts = o.imp.jitterUs * 1e-6 * kTimerHz;
    t.seed = o.seed + i;
    t.pinHighForOne = o.imp.inverted;
    // Carrier and noise leave the pin still: the edges begin with the bits.
    const double lead = o.lead.kind == LeadKind::dotting || o.lead.kind == LeadKind::none ? 0 : o.lead.seconds;
    t.leadInCounts = static_cast<std::uint64_t>((tx[i].start + lead) * kTimerHz);
    for (const Edge& e : edgesForBits(ownBits(o, tx[i]), t)) {
      if (e.level == level || e.at < last) continue;
      if (static_cast<double>(e.at) > duration * kTimerHz) break;  // the recording ends
      writeEdgeLine(f, e.at - last, e.level, level);
      last = e.at;
      level = e.level;
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// Every repeater's stretches and frames, then the recording and its truths.
int writeSiteIq(Options& o, const Scenario& s, std::vector<Transmission>& tx, const SiteCalls& calls,
                double bitSeconds) {
  std::vector<long> channels;
  std::string error;
  if (!iqRepeaters(s, tx, o.iqo, channels, error)) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.scenario.c_str(), error.c_str());
    return 1;
  }
  std::map<long, RepeaterKeying> keying;
  for (const long ch : channels) keying[ch];
  const double lead = leadSeconds(o, bitSeconds);
  const Lead l = o.lead.kind == LeadKind::dotting ? Lead{LeadKind::none, 0} : o.lead;
  std::vector<TruthFrame> truth;
  for (Transmission& t : tx) {
    if (t.repeater == 0) t.repeater = channels.front();
    RepeaterKeying& k = keying[t.repeater];
    keyUp(k.stretches, t.start, l, ownBits(o, t), bitSeconds);
    const KeyedStretch& st = k.stretches.back();
    k.transmissions.push_back(
        {t.start, st.startSeconds + st.leadSeconds + static_cast<double>(st.bits.size()) * bitSeconds});
    double at = t.start + lead;
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
      const char* mark = i == 0 ? "first" : nullptr;
      k.frames.push_back({at, t.frames[i], mark, i < t.calls.size() ? t.calls[i] : -1});
      truth.push_back({at, &t.frames[i], mark});
      at += (kSyncBits + t.frames[i].bitCount) * bitSeconds;
    }
  }
  for (auto& [ch, k] : keying)
    std::stable_sort(k.stretches.begin(), k.stretches.end(),
                     [](const KeyedStretch& a, const KeyedStretch& b) { return a.startSeconds < b.startSeconds; });
  std::stable_sort(truth.begin(), truth.end(), [](const TruthFrame& a, const TruthFrame& b) { return a.at < b.at; });
  if (!writeTruth(o, s, truth, bitSeconds, s.duration)) return 1;
  if (!writeCalls(o, tx, calls, bitSeconds, s.duration)) return 1;
  o.iqo.modulation.bitSeconds = bitSeconds;
  o.iqo.modulation.txFilterOrder = o.imp.txFilterOrder;
  o.iqo.modulation.txFilterHz = o.imp.txFilterHz;
  o.iqo.modulation.inverted = o.imp.inverted;
  o.iqo.receiver.seed = o.seed;
  std::string said;
  const int rc = writeIq(o.iqo, s, keying, calls, s.duration, said);
  if (rc == 0) sayWritten(o, s, framesSent(truth, bitSeconds, s.duration), said);
  return rc;
}

}  // namespace
}  // namespace ltr

int main(int argc, char** argv) {
  using namespace ltr;
  if (helpAsked(argc, argv)) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  Options o = parse(argc, argv);
  Scenario s;
  std::string error;
  if (!loadScenario(o.scenario, s, error)) {
    std::fprintf(stderr, "ltrgen: %s\n", error.c_str());
    return 1;
  }
  if (o.duration > 0) s.duration = o.duration;
  if (!o.haveSeed) o.seed = s.seed;
  o.imp.seed = o.seed;
  const double bitSeconds = AudioSynth(o.rate, o.amplitude, o.imp).bitSeconds();
  std::vector<Transmission> tx;
  SiteCalls calls;
  if (!siteTransmissions(s, bitSeconds, tx, error, &calls, o.iq)) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.scenario.c_str(), error.c_str());
    return 1;
  }
  makeRoomForLeads(o, tx, bitSeconds, s.duration);
  if (o.iq) return writeSiteIq(o, s, tx, calls, bitSeconds);
  if (o.talkerTones) {
    const std::vector<CallSpan> spans = callSpans(o, tx, calls, bitSeconds);
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (spans[i].first >= 0)
        o.imp.tones.push_back({spans[i].first, spans[i].end, talkerToneHz(static_cast<unsigned>(calls[i].id))});
    std::sort(o.imp.tones.begin(), o.imp.tones.end(),
              [](const ToneSpan& a, const ToneSpan& b) { return a.startSeconds < b.startSeconds; });
  }
  std::vector<KeyedStretch> st;
  std::vector<TruthFrame> truth;
  keyTransmissions(o, tx, bitSeconds, st, truth);
  if (!writeTruth(o, s, truth, bitSeconds, s.duration)) return 1;
  if (!writeCalls(o, tx, calls, bitSeconds, s.duration)) return 1;
  const int rc = o.edges.empty() ? writeAudio(o, st, s.duration) : writeEdges(o, tx, s.duration);
  if (rc == 0) sayWritten(o, s, framesSent(truth, bitSeconds, s.duration));
  return rc;
}
