// quality: decode rate of the software slicer against Eb/N0, beside the
// ideal detector, and false decodes on audio without data. In-process,
// through the same slicer and burst-monitor decoding chain as quorvex.
//
//   quality sweep [--protocol regular|multinet|passport] [--frames N]
//                 [--from DB] [--to DB] [--step DB] [--voice DB] [--squelch on|off]
//                 [--seed N] [--misses on]  -> CSV on standard output; lost
//                                      frames by place on standard error
//   tuning, both modes: --lowpass --sections --hysteresis --follow, and the
//   carrier detector's --rayleigh --window --hold --hold-phase --max-edges
//   --min-open (absent: the defaults)
//   quality soak  --seconds S [--voice DB] [--noise on|off] [--squelch on|off]
//                                      -> false decodes
//
// Ideal detector: matched filter with known timing, bit error rate
// Q(sqrt(2 Eb/N0)); a frame is decoded when all its bits, sync included,
// are right.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tools/synth/synth.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"

namespace ltr {
namespace {

struct Args {
  std::string mode, protocol = "regular";
  int frames = 400;
  double from = 0, to = 15, step = 1, voice = -INFINITY, seconds = 600;
  bool squelch = true, noise = true, misses = false;
  std::uint64_t seed = 1;
  double rate = 48000;
  double lowPass = 0, hysteresis = -1, sections = 0, follow = 0;
  // Carrier detector; 0 keeps the default.
  double rayleigh = 0, window = 0, hold = 0, holdPhase = 0, maxEdges = 0, minOpen = 0;
};

double num(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s ? s : "", &end);
  if (!s || *end) {
    std::fprintf(stderr, "quality: bad number\n");
    std::exit(2);
  }
  return v;
}

Args parse(int argc, char** argv) {
  Args a;
  if (argc < 2) {
    std::fprintf(stderr, "usage: quality sweep|soak [options]\n");
    std::exit(2);
  }
  a.mode = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string k = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    ++i;
    if (k == "--protocol") a.protocol = v ? v : "";
    else if (k == "--frames") a.frames = static_cast<int>(num(v));
    else if (k == "--from") a.from = num(v);
    else if (k == "--to") a.to = num(v);
    else if (k == "--step") a.step = num(v);
    else if (k == "--voice") a.voice = num(v);
    else if (k == "--seconds") a.seconds = num(v);
    else if (k == "--seed") a.seed = static_cast<std::uint64_t>(num(v));
    else if (k == "--rate") a.rate = num(v);
    else if (k == "--lowpass") a.lowPass = num(v);
    else if (k == "--sections") a.sections = num(v);
    else if (k == "--hysteresis") a.hysteresis = num(v);
    else if (k == "--follow") a.follow = num(v);
    else if (k == "--rayleigh") a.rayleigh = num(v);
    else if (k == "--window") a.window = num(v);
    else if (k == "--hold") a.hold = num(v);
    else if (k == "--hold-phase") a.holdPhase = num(v);
    else if (k == "--max-edges") a.maxEdges = num(v);
    else if (k == "--min-open") a.minOpen = num(v);
    else if (k == "--squelch") a.squelch = v && std::strcmp(v, "off") != 0;
    else if (k == "--noise") a.noise = v && std::strcmp(v, "off") != 0;
    else if (k == "--misses") a.misses = v && std::strcmp(v, "off") != 0;
    else {
      std::fprintf(stderr, "quality: unknown option %s\n", k.c_str());
      std::exit(2);
    }
  }
  return a;
}

int lengthOf(const std::string& p) { return p == "multinet" ? 67 : p == "passport" ? 68 : 40; }

// Random frames of the protocol, all different, as a busy site sends them.
std::vector<EncodedFrame> randomFrames(const std::string& p, int n, std::uint64_t seed) {
  SignalRandom r(seed);
  std::vector<EncodedFrame> f;
  auto pick = [&](unsigned lo, unsigned hi) { return lo + static_cast<unsigned>(r.next() % (hi - lo + 1)); };
  for (int i = 0; i < n; ++i) {
    if (p == "multinet")
      f.push_back(encodeMultiNet({0, pick(1, 1000), pick(1, 30), pick(1, 254), pick(1, 1000), pick(1, 8190), 0}));
    else if (p == "passport")
      f.push_back(encodePassport({pick(0, 3), pick(1, 1791), pick(0, 127), pick(1, 65535), 0, pick(1, 1791)}));
    else
      f.push_back(encodeRegular({pick(0, 1), pick(1, 20), pick(1, 20), pick(1, 252), pick(1, 20)}));
  }
  return f;
}

double idealFrameRate(double ebn0Db, int bits) {
  const double pb = 0.5 * std::erfc(std::sqrt(std::pow(10.0, ebn0Db / 10.0)));
  return std::pow(1.0 - pb, bits);
}

SlicerTuning tuning(const Args& a) {
  SlicerTuning t;
  t.carrier.enabled = a.squelch;
  if (a.lowPass > 0) t.filter.lowPassHz = a.lowPass;
  if (a.sections > 0) t.filter.lowPassSections = static_cast<int>(a.sections);
  if (a.hysteresis >= 0) t.hysteresis = static_cast<float>(a.hysteresis);
  if (a.follow > 0) t.threshold.followBits = a.follow;
  if (a.rayleigh > 0) t.carrier.minRayleigh = a.rayleigh;
  if (a.window > 0) t.carrier.windowBits = a.window;
  if (a.hold > 0) t.carrier.holdBits = a.hold;
  if (a.holdPhase > 0) t.carrier.holdPhase = a.holdPhase;
  if (a.maxEdges > 0) t.carrier.maxEdgesPerBit = a.maxEdges;
  if (a.minOpen > 0) t.carrier.minOpenBits = a.minOpen;
  return t;
}

int sweep(const Args& a) {
  std::printf("protocol,ebn0_db,voice_db,squelch,sent,decoded,unsent,fraction,ideal,scored\n");
  const int L = lengthOf(a.protocol);
  for (double e = a.from; e <= a.to + 1e-9; e += a.step) {
    const auto frames = randomFrames(a.protocol, a.frames, a.seed);
    // Transmissions of 10 frames, a second apart, as a site keys up.
    Impairments imp;
    imp.ebN0Db = e;
    imp.voiceDb = a.voice;
    imp.seed = a.seed + static_cast<std::uint64_t>(e * 100);
    AudioSynth synth(a.rate, 0.02, imp);
    std::vector<KeyedStretch> st;
    double at = 0.5;
    for (std::size_t i = 0; i < frames.size(); i += 10) {
      std::vector<EncodedFrame> group(frames.begin() + static_cast<long>(i),
                                      frames.begin() + static_cast<long>(std::min(frames.size(), i + 10)));
      st.push_back({at, backToBack(group, 24)});
      at += static_cast<double>(st.back().bits.size()) * synth.bitSeconds() + 1.0;
    }
    AudioChain chain;
    SoftwareSlicer slicer(a.rate, chain, tuning(a));
    synth.render(st, at, [&](const float* x, std::size_t n) { slicer.process(x, n); });
    slicer.finish();
    chain.close();
    // Every frame sent is scored.
    std::multiset<std::uint64_t> sent;
    for (const auto& f : frames) sent.insert(f.bits);
    const int scored = static_cast<int>(sent.size());
    int decoded = 0, unsent = 0;
    for (const DecodedFrame& d : chain.frames()) {
      auto it = sent.find(d.bits);
      if (d.frameLength == L && it != sent.end()) {
        ++decoded;
        sent.erase(it);
      } else {
        ++unsent;
      }
    }
    // Where in its transmission each lost frame sat: tells a detector that
    // opens late from frames cut at the ends or lost to noise anywhere.
    if (a.misses)
      for (std::size_t i = 0; i < frames.size(); ++i)
        if (sent.count(frames[i].bits))
          std::fprintf(stderr, "missed %.1f dB transmission %zu frame %zu\n", e, i / 10, i % 10);
    std::printf("%s,%.1f,%s,%s,%d,%d,%d,%.4f,%.4f,%s\n", a.protocol.c_str(), e,
                std::isfinite(a.voice) ? std::to_string(a.voice).c_str() : "none",
                a.squelch ? "on" : "off", scored, decoded, unsent,
                scored > 0 ? static_cast<double>(decoded) / scored : 0.0, idealFrameRate(e, L), "all");
    std::fflush(stdout);
  }
  return 0;
}

int soak(const Args& a) {
  Impairments imp;
  imp.ebN0Db = a.noise ? 0.0 : INFINITY;  // noise at the level of 0 dB data
  imp.voiceDb = a.voice;
  imp.seed = a.seed;
  AudioSynth synth(a.rate, 0.02, imp);
  AudioChain chain;
  SoftwareSlicer slicer(a.rate, chain, tuning(a));
  const auto t0 = std::clock();
  synth.render({}, a.seconds, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  const double cpu = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  std::printf("seconds,noise,voice_db,squelch,edges_in,edges_passed,frames_handed,false_decodes,per_hour,cpu_s\n");
  std::printf("%.0f,%s,%s,%s,%llu,%llu,%llu,%zu,%.2f,%.1f\n", a.seconds, a.noise ? "on" : "off",
              std::isfinite(a.voice) ? std::to_string(a.voice).c_str() : "none", a.squelch ? "on" : "off",
              static_cast<unsigned long long>(slicer.carrier().edgesIn()),
              static_cast<unsigned long long>(slicer.carrier().edgesPassed()),
              static_cast<unsigned long long>(chain.framesHandedOver()), chain.frames().size(),
              static_cast<double>(chain.frames().size()) * 3600.0 / a.seconds, cpu);
  for (const DecodedFrame& d : chain.frames())
    std::fprintf(stderr, "false %.3f s length %d bits %llx\n", d.seconds, d.frameLength,
                 static_cast<unsigned long long>(d.bits));
  return 0;
}

}  // namespace
}  // namespace ltr

int main(int argc, char** argv) {
  const ltr::Args a = ltr::parse(argc, argv);
  if (a.mode == "sweep") return ltr::sweep(a);
  if (a.mode == "soak") return ltr::soak(a);
  std::fprintf(stderr, "quality: mode is sweep or soak\n");
  return 2;
}
