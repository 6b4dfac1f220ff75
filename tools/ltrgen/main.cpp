// ltrgen: test signals of an LTR-family site from a text scenario.
//
//   ltrgen SCENARIO (--audio FILE.wav|.flac | --pcm | --edges FILE)
//          [--truth FILE] [--rate HZ] [--amplitude A] [--ebn0 DB] [--voice DB]
//          [--dc X] [--ppm PPM] [--jitter US] [--invert] [--gain T:DB[:RAMP]]...
//          [--seed N] [--duration S]
//
// --pcm writes raw signed 16-bit little-endian mono to standard output.
// --voice is the voice level against the data's, --dc the DC offset in units
// of the data's amplitude, --ppm the site's clock error (positive: fast),
// --gain a level step at T seconds (or a fade over RAMP seconds).
// The truth file lists every frame sent: "SECONDS PROTOCOL HEX", HEX the
// frame's bits after the sync as the burst monitor's log shows them.
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/synth/synth.h"
#include "slicer/slicer.h"
#include "capture/edge_log.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"
#include "tools/ltrgen/scenario.h"
#include "tools/ltrgen/site_traffic.h"

namespace ltr {
namespace {

struct Options {
  std::string scenario, audio, edges, truth;
  bool pcm = false;
  double rate = 48000, amplitude = 0.03;
  double duration = -1;
  bool haveSeed = false;
  std::uint64_t seed = 1;
  Impairments imp;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "ltrgen: %s\nusage: ltrgen SCENARIO (--audio FILE | --pcm | --edges FILE) "
                       "[--truth FILE] [--rate HZ] [--amplitude A] [--ebn0 DB] [--voice DB] [--dc X] "
                       "[--ppm PPM] [--jitter US] [--invert] [--gain T:DB[:RAMP]] [--seed N] "
                       "[--duration S]\n", why);
  std::exit(2);
}

double number(const char* flag, const char* text) {
  if (!text) usage((std::string(flag) + " needs a value").c_str());
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (errno || *end || !std::isfinite(v)) usage((std::string(flag) + ": not a number").c_str());
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    auto take = [&] {
      if (!next) usage((a + " needs a value").c_str());
      ++i;
      return std::string(next);
    };
    if (a == "--audio") o.audio = take();
    else if (a == "--edges") o.edges = take();
    else if (a == "--truth") o.truth = take();
    else if (a == "--pcm") o.pcm = true;
    else if (a == "--invert") o.imp.inverted = true;
    else if (a == "--rate") { o.rate = number("--rate", next); ++i; }
    else if (a == "--amplitude") { o.amplitude = number("--amplitude", next); ++i; }
    else if (a == "--ebn0") { o.imp.ebN0Db = number("--ebn0", next); ++i; }
    else if (a == "--voice") { o.imp.voiceDb = number("--voice", next); ++i; }
    else if (a == "--dc") { o.imp.dcOffset = number("--dc", next); ++i; }
    else if (a == "--ppm") { o.imp.clockPpm = number("--ppm", next); ++i; }
    else if (a == "--jitter") { o.imp.jitterUs = number("--jitter", next); ++i; }
    else if (a == "--duration") { o.duration = number("--duration", next); ++i; }
    else if (a == "--seed") { o.seed = static_cast<std::uint64_t>(number("--seed", next)); o.haveSeed = true; ++i; }
    else if (a == "--gain") {
      const std::string g = take();
      GainPoint p{0, 0, 0};
      if (std::sscanf(g.c_str(), "%lf:%lf:%lf", &p.atSeconds, &p.gainDb, &p.rampSeconds) < 2)
        usage("--gain wants T:DB or T:DB:RAMP");
      o.imp.gain.push_back(p);
    } else if (!a.empty() && a[0] == '-') usage(("unknown option " + a).c_str());
    else if (o.scenario.empty()) o.scenario = a;
    else usage("one scenario only");
  }
  if (o.scenario.empty()) usage("no scenario");
  if ((!o.audio.empty()) + (!o.edges.empty()) + o.pcm != 1) usage("choose one of --audio, --pcm, --edges");
  if (o.rate < 8000 || o.rate > 192000) usage("--rate must be 8000 to 192000");
  if (!(o.amplitude > 0 && o.amplitude <= 1)) usage("--amplitude must be above 0, at most 1");
  return o;
}

bool writeTruth(const Options& o, const Scenario& s, const std::vector<Transmission>& tx,
                double bitSeconds, double duration) {
  if (o.truth.empty()) return true;
  std::FILE* f = std::fopen(o.truth.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.truth.c_str(), std::strerror(errno));
    return false;
  }
  std::fprintf(f, "# ltrgen truth: SECONDS PROTOCOL HEX (frame bits after the sync)\n");
  std::fprintf(f, "# duration %.6f\n", duration);
  for (const Transmission& t : tx) {
    double at = t.start + kLeadInBits * bitSeconds;
    for (const EncodedFrame& fr : t.frames) {
      // A frame cut off by the end of the recording was never sent whole;
      // the framer also needs some bits after it.
      if (at + (kSyncBits + fr.bitCount + 40) * bitSeconds > duration) break;
      std::fprintf(f, "%.6f %s %0*llx\n", at, protocolName(s.protocol), fr.bitCount == 31 ? 8 : 15,
                   static_cast<unsigned long long>(fr.bits));
      at += (kSyncBits + fr.bitCount) * bitSeconds;
    }
  }
  return std::fclose(f) == 0;
}

std::vector<KeyedStretch> stretches(const std::vector<Transmission>& tx) {
  std::vector<KeyedStretch> out;
  for (const Transmission& t : tx) out.push_back({t.start, transmissionStream(t)});
  return out;
}

int writeAudio(const Options& o, const std::vector<Transmission>& tx, double duration) {
  AudioSynth synth(o.rate, o.amplitude, o.imp);
  const auto st = stretches(tx);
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
    t.clockPpm = -o.imp.clockPpm;  // the encoder counts longer bits as positive
    t.jitterCounts = o.imp.jitterUs * 1e-6 * kTimerHz;
    t.seed = o.seed + i;
    t.pinHighForOne = o.imp.inverted;
    t.leadInCounts = static_cast<std::uint64_t>(tx[i].start * kTimerHz);
    for (const Edge& e : edgesForBits(transmissionStream(tx[i]), t)) {
      if (e.level == level || e.at < last) continue;
      if (static_cast<double>(e.at) > duration * kTimerHz) break;  // the recording ends
      writeEdgeLine(f, e.at - last, e.level, level);
      last = e.at;
      level = e.level;
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace ltr

int main(int argc, char** argv) {
  using namespace ltr;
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
  if (!siteTransmissions(s, bitSeconds, tx, error)) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", o.scenario.c_str(), error.c_str());
    return 1;
  }
  if (!writeTruth(o, s, tx, bitSeconds, s.duration)) return 1;
  return o.edges.empty() ? writeAudio(o, tx, s.duration) : writeEdges(o, tx, s.duration);
}
