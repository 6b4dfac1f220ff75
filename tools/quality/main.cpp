// quality: decode rate of the software slicer against Eb/N0, beside the
// ideal detector, and false decodes on audio without data. In-process,
// through the same slicer and burst-monitor decoding chain as quorvex.
//
//   quality sweep [--protocol regular|multinet|passport] [--frames N]
//                 [--from DB] [--to DB] [--step DB] [--voice DB] [--squelch on|off]
//                 [--seed N] [--misses on]  -> CSV on standard output; lost
//                                      frames by place on standard error
//   tuning, both modes: --lowpass --sections --hysteresis --follow --settled --step-share, the bit
//   clock's --rate-gain --site-follow --leak-follow, and the
//   carrier detector's --rayleigh --stay --stay-ahead --window --hold --hold-phase --max-edges
//   --min-open, the sync acquisition's --acquire on|off --sync-r --lookahead
//   --phase-tol --level-tol --stream-r --stream-bits --min-share, the
//   detector's --sync-reach --sync-rayleigh, the slicer's --gate-share --new-level
//   (absent: the defaults)
//   every mode: the site's transmitter, --bit-rate BPS (297.9: the receiver's
//   own) --tx-order N --tx-cut HZ (its low-pass; 2 and 300 unless given)
//   quality soak  --seconds S [--voice DB] [--noise on|off] [--squelch on|off]
//                                      -> false decodes
//   quality acquire [--protocol P] [--lead KIND[:SECONDS]] [--transmissions N]
//                 [--per N] [--ebn0 DB] [--voice DB] [--key-step on] [--invert on]
//                 [--unkeyed DB] [--rate HZ] [--seed N]
//                 isolated transmissions of N frames, each keyed up out of
//                 the receiver's noise (at --unkeyed Eb/N0, default -6 dB)
//                 with the lead; --key-step gives each its own level and DC
//                 offset; KIND mixed cycles through all kinds and lengths.
//                 -> CSV: the first frames on their own, then all frames
//   quality sweep --isolated on: the same transmissions of 4 frames, mixed leads
//   quality iq: the IQ path against the audio path (tools/quality/iq_sweep.cpp)
//
// Ideal detector: matched filter with known timing, bit error rate
// Q(sqrt(2 Eb/N0)); a frame is decoded when all its bits, sync included,
// are right.
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tools/synth/keyup.h"
#include "tools/synth/synth.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/quality/iq_sweep.h"
#include "tools/quality/options.h"

namespace ltr {
namespace {

struct Args {
  std::string mode, protocol = "regular";
  int frames = 400;
  double from = 0, to = 15, step = 1, voice = -INFINITY, seconds = 600;
  bool squelch = true, noise = true, misses = false, isolated = false, acquireOn = true, keyStep = false, invert = false;
  std::string lead = "mixed";
  int transmissions = 100, per = 4;
  double ebn0 = INFINITY, unkeyed = -6;
  std::uint64_t seed = 1;
  double rate = 48000;
  // The site's transmitter: bit rate and low-pass (order, cut-off).
  double bitRate = kControlBitRate, txOrder = 2, txCut = 300;
  double rateGain = -1, siteFollow = -1, syncRayleigh = 0;
  double gateShare = -1;
  double newLevel = -1;
  double lowPass = 0, hysteresis = -1, sections = 0, follow = 0;
  double settled = 0, leakFollow = -1, stepShare = -1;
  // Carrier detector; 0 keeps the default.
  double syncReach = -1, minShare = -1;
  double minCorrelation = 0, lookahead = 0, phaseTol = -1, levelTol = -1, streamR = -1, streamBits = -1;
  double rayleigh = 0, stay = -1, stayAhead = -1, window = 0, hold = 0, holdPhase = 0, maxEdges = 0, minOpen = 0;
};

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
    else if (k == "--bit-rate") a.bitRate = num(v);
    else if (k == "--tx-order") a.txOrder = num(v);
    else if (k == "--tx-cut") a.txCut = num(v);
    else if (k == "--lowpass") a.lowPass = num(v);
    else if (k == "--sections") a.sections = num(v);
    else if (k == "--hysteresis") a.hysteresis = num(v);
    else if (k == "--follow") a.follow = num(v);
    else if (k == "--settled") a.settled = num(v);
    else if (k == "--leak-follow") a.leakFollow = num(v);
    else if (k == "--step-share") a.stepShare = num(v);
    else if (k == "--rate-gain") a.rateGain = num(v);
    else if (k == "--site-follow") a.siteFollow = num(v);
    else if (k == "--sync-rayleigh") a.syncRayleigh = num(v);
    else if (k == "--gate-share") a.gateShare = num(v);
    else if (k == "--new-level") a.newLevel = num(v);
    else if (k == "--rayleigh") a.rayleigh = num(v);
    else if (k == "--stay") a.stay = num(v);
    else if (k == "--stay-ahead") a.stayAhead = num(v);
    else if (k == "--sync-r") a.minCorrelation = num(v);
    else if (k == "--lookahead") a.lookahead = num(v);
    else if (k == "--phase-tol") a.phaseTol = num(v);
    else if (k == "--sync-reach") a.syncReach = num(v);
    else if (k == "--min-share") a.minShare = num(v);
    else if (k == "--level-tol") a.levelTol = num(v);
    else if (k == "--stream-r") a.streamR = num(v);
    else if (k == "--stream-bits") a.streamBits = num(v);
    else if (k == "--acquire") a.acquireOn = v && std::strcmp(v, "off") != 0;
    else if (k == "--window") a.window = num(v);
    else if (k == "--hold") a.hold = num(v);
    else if (k == "--hold-phase") a.holdPhase = num(v);
    else if (k == "--max-edges") a.maxEdges = num(v);
    else if (k == "--min-open") a.minOpen = num(v);
    else if (k == "--squelch") a.squelch = v && std::strcmp(v, "off") != 0;
    else if (k == "--noise") a.noise = v && std::strcmp(v, "off") != 0;
    else if (k == "--misses") a.misses = v && std::strcmp(v, "off") != 0;
    else if (k == "--isolated") a.isolated = v && std::strcmp(v, "off") != 0;
    else if (k == "--key-step") a.keyStep = v && std::strcmp(v, "off") != 0;
    else if (k == "--invert") a.invert = v && std::strcmp(v, "off") != 0;
    else if (k == "--lead") a.lead = v ? v : "";
    else if (k == "--transmissions") a.transmissions = static_cast<int>(num(v));
    else if (k == "--per") a.per = static_cast<int>(num(v));
    else if (k == "--ebn0") a.ebn0 = num(v);
    else if (k == "--unkeyed") a.unkeyed = num(v);
    else {
      std::fprintf(stderr, "quality: unknown option %s\n", k.c_str());
      std::exit(2);
    }
  }
  if (!(a.bitRate >= 250 && a.bitRate <= 350) || !(a.txOrder >= 1 && a.txOrder <= 8) ||
      !(a.txCut >= 100 && a.txCut <= 1000)) {
    std::fprintf(stderr, "quality: --bit-rate 250-350, --tx-order 1-8, --tx-cut 100-1000\n");
    std::exit(2);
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
  if (a.settled > 0) t.threshold.settledBits = a.settled;
  if (a.leakFollow >= 0) t.leakFollow = a.leakFollow;
  if (a.stepShare >= 0) t.threshold.stepShare = a.stepShare;
  if (a.rateGain >= 0) t.clockRateGain = a.rateGain;
  if (a.siteFollow >= 0) t.siteFollow = a.siteFollow;
  if (a.syncRayleigh > 0) t.carrier.syncRayleigh = a.syncRayleigh;
  if (a.gateShare >= 0) t.gateShare = a.gateShare;
  if (a.newLevel >= 0) t.acquire.newLevelShare = a.newLevel;
  if (a.rayleigh > 0) t.carrier.minRayleigh = a.rayleigh;
  if (a.stay >= 0) t.carrier.stayRayleigh = a.stay > 0 ? a.stay : 1e300;  // 0: never stays
  if (a.stayAhead >= 0) t.carrier.stayAheadRayleigh = a.stayAhead;
  if (a.minCorrelation > 0) t.acquire.minCorrelation = a.minCorrelation;
  if (a.lookahead > 0) t.acquire.lookaheadBits = a.lookahead;
  t.acquire.enabled = a.acquireOn;
  if (a.phaseTol >= 0) t.acquire.phaseTolerance = a.phaseTol;
  if (a.syncReach >= 0) t.carrier.syncReachBits = a.syncReach;
  if (a.minShare >= 0) t.acquire.minShare = a.minShare;
  if (a.levelTol >= 0) t.acquire.levelTolerance = a.levelTol;
  if (a.streamR >= 0) t.acquire.streamCorrelation = a.streamR;
  if (a.streamBits >= 0) t.acquire.streamBits = a.streamBits;
  if (a.window > 0) t.carrier.windowBits = a.window;
  if (a.hold > 0) t.carrier.holdBits = a.hold;
  if (a.holdPhase > 0) t.carrier.holdPhase = a.holdPhase;
  if (a.maxEdges > 0) t.carrier.maxEdgesPerBit = a.maxEdges;
  if (a.minOpen > 0) t.carrier.minOpenBits = a.minOpen;
  return t;
}

// The impairments every mode shares: the site's transmitter.
Impairments transmitter(const Args& a) {
  Impairments imp;
  imp.bitRate = a.bitRate;
  imp.txFilterOrder = static_cast<int>(a.txOrder);
  imp.txFilterHz = a.txCut;
  return imp;
}

// "4@180": a 4th-order low-pass at 180 Hz.
std::string filterName(const Args& a) {
  return std::to_string(static_cast<int>(a.txOrder)) + "@" + std::to_string(static_cast<int>(a.txCut));
}

// Lead of transmission i when they are mixed: every kind at lengths from
// none to 2 s in turn.
Lead mixedLead(int i) {
  static constexpr LeadKind kKinds[] = {LeadKind::none, LeadKind::one, LeadKind::zero,
                                        LeadKind::centre, LeadKind::tail};
  static constexpr double kSeconds[] = {0.0, 0.05, 0.2, 0.7, 2.0};
  return {kKinds[i % 5], kSeconds[(i / 5) % 5]};
}

struct TxScore {
  int transmissions = 0, firstSent = 0, firstDecoded = 0, sent = 0, decoded = 0, unsent = 0;
};

// Isolated transmissions of `a.per` frames, keyed up out of loud noise.
TxScore isolatedRun(const Args& a, double ebn0, std::uint64_t seed) {
  const Lead fixed = [&] {
    Lead l;
    if (a.lead != "mixed" && !parseLead(a.lead, l)) {
      std::fprintf(stderr, "quality: bad --lead %s\n", a.lead.c_str());
      std::exit(2);
    }
    return l;
  }();
  const int L = lengthOf(a.protocol);
  Impairments imp = transmitter(a);
  imp.ebN0Db = ebn0;
  imp.voiceDb = a.voice;
  imp.seed = seed;
  imp.inverted = a.invert;
  imp.unkeyedEbN0Db = a.unkeyed;
  AudioSynth synth(a.rate, 0.02, imp);
  const double T = synth.bitSeconds();
  const auto frames = randomFrames(a.protocol, a.transmissions * a.per, seed);
  const auto others = randomFrames(a.protocol, a.transmissions * 8, seed ^ 0xabcdefull);
  SignalRandom r(seed * 31 + 5);
  std::vector<KeyedStretch> st;
  // Sent frames by bits, with their place; the other transmitter's frames
  // count neither way.
  std::multiset<std::uint64_t> first, rest, other;
  double at = 0.4;
  // Each transmission's start (after its lead), its bits and its lead.
  struct Placed {
    double at;
    std::size_t bits;
    Lead lead;
  };
  std::vector<Placed> placed;
  for (int i = 0; i < a.transmissions; ++i) {
    std::vector<EncodedFrame> group(frames.begin() + i * a.per, frames.begin() + (i + 1) * a.per);
    BitStream bits;
    for (const EncodedFrame& f : group) appendFrame(bits, f);
    // The carrier drops as the next frame begins.
    appendSync(bits);
    for (int k = 0; k < 4; ++k) bits.push_back(static_cast<std::uint8_t>(r.next() & 1));
    for (std::size_t k = 0; k < group.size(); ++k) (k == 0 ? first : rest).insert(group[k].bits);
    const Lead lead = a.lead == "mixed" ? mixedLead(i) : fixed;
    std::vector<EncodedFrame> og(others.begin() + i * 8, others.begin() + (i + 1) * 8);
    for (const auto& f : og) other.insert(f.bits);
    KeyedStretch prior{0, {}};
    prior.gainDb = -4;
    prior.dcOffset = 1.5;
    // The other transmitter ends on a frame boundary: cut inside a frame,
    // the framer, locked on it, would ignore a sync less than a frame
    // length after its last one whatever the slicer does.
    BitStream otherBits;
    for (const auto& f : og) appendFrame(otherBits, f);
    const double begins = keyUp(st, at, lead, bits, T, otherBits, prior);
    if (a.keyStep) {
      st.back().dcOffset = (i & 1 ? -2.0 : 2.0) * r.uniform();
      st.back().gainDb = (i & 2 ? -6.0 : 6.0) * r.uniform();
    }
    placed.push_back({begins, bits.size(), lead});
    at = begins + static_cast<double>(bits.size()) * T + 0.3 + 0.3 * r.uniform();
    if (lead.kind == LeadKind::tail) at += lead.seconds;
  }
  AudioChain chain(a.invert);
  SlicerTuning t = tuning(a);
  t.carrier.idleHigh = a.invert;  // as the audio input sets it for TRACKSLICERMODE=INVERT
  SoftwareSlicer slicer(a.rate, chain, t);
  synth.render(st, at, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();
  TxScore sc;
  sc.transmissions = a.transmissions;
  sc.firstSent = static_cast<int>(first.size());
  sc.sent = sc.firstSent + static_cast<int>(rest.size());
  for (const DecodedFrame& d : chain.frames()) {
    if (d.frameLength == L) {
      if (auto it = first.find(d.bits); it != first.end()) {
        first.erase(it);
        ++sc.firstDecoded;
        ++sc.decoded;
        continue;
      }
      if (auto it = rest.find(d.bits); it != rest.end()) {
        rest.erase(it);
        ++sc.decoded;
        continue;
      }
      if (other.count(d.bits)) continue;
    }
    ++sc.unsent;
    if (a.misses) {
      // Where it was handed over: bits after the latest transmission's start.
      std::size_t tx = 0;
      while (tx + 1 < placed.size() && placed[tx + 1].at <= d.seconds) ++tx;
      const Placed& p = placed[tx];
      std::fprintf(stderr, "never sent %.3f s length %d bits %llx at bit %.0f of %zu of transmission %zu (%s %.2f s)\n",
                   d.seconds, d.frameLength, static_cast<unsigned long long>(d.bits), (d.seconds - p.at) / T,
                   p.bits, tx, leadName(p.lead.kind), p.lead.seconds);
    }
  }
  if (a.misses)
    for (int i = 0; i < a.transmissions; ++i)
      for (int k = 0; k < a.per; ++k) {
        const auto& f = frames[static_cast<std::size_t>(i * a.per + k)];
        if ((k == 0 ? first : rest).count(f.bits))
          std::fprintf(stderr, "missed %.1f dB transmission %d at %.3f s (%s %.2f s) frame %d\n", ebn0, i,
                       placed[static_cast<std::size_t>(i)].at, leadName(placed[static_cast<std::size_t>(i)].lead.kind),
                       placed[static_cast<std::size_t>(i)].lead.seconds, k);
      }
  return sc;
}

int acquire(const Args& a) {
  std::printf("protocol,rate,lead,step,invert,ebn0_db,voice_db,transmissions,first_sent,first_decoded,"
              "first_fraction,sent,decoded,fraction,unsent,ideal,bit_rate,tx_filter\n");
  const TxScore s = isolatedRun(a, a.ebn0, a.seed);
  std::printf("%s,%.0f,%s,%s,%s,%s,%s,%d,%d,%d,%.4f,%d,%d,%.4f,%d,%.4f,%.2f,%s\n", a.protocol.c_str(), a.rate,
              a.lead.c_str(), a.keyStep ? "on" : "off", a.invert ? "on" : "off",
              std::isfinite(a.ebn0) ? std::to_string(a.ebn0).c_str() : "clean",
              std::isfinite(a.voice) ? std::to_string(a.voice).c_str() : "none", s.transmissions,
              s.firstSent, s.firstDecoded, s.firstSent ? double(s.firstDecoded) / s.firstSent : 0.0,
              s.sent, s.decoded, s.sent ? double(s.decoded) / s.sent : 0.0, s.unsent,
              idealFrameRate(a.ebn0, lengthOf(a.protocol)), a.bitRate, filterName(a).c_str());
  return 0;
}

int sweep(const Args& a) {
  std::printf("protocol,ebn0_db,voice_db,squelch,sent,decoded,unsent,fraction,ideal,scored,bit_rate,tx_filter\n");
  const int L = lengthOf(a.protocol);
  for (double e = a.from; e <= a.to + 1e-9; e += a.step) {
    if (a.isolated) {
      Args b = a;
      b.per = 4;
      b.transmissions = std::max(1, a.frames / 4);
      const TxScore s = isolatedRun(b, e, a.seed + static_cast<std::uint64_t>(e * 100));
      std::printf("%s,%.1f,%s,%s,%d,%d,%d,%.4f,%.4f,isolated,%.2f,%s\n", a.protocol.c_str(), e,
                  std::isfinite(a.voice) ? std::to_string(a.voice).c_str() : "none",
                  a.squelch ? "on" : "off", s.sent, s.decoded, s.unsent,
                  s.sent > 0 ? static_cast<double>(s.decoded) / s.sent : 0.0, idealFrameRate(e, L), a.bitRate,
                  filterName(a).c_str());
      std::fflush(stdout);
      continue;
    }
    const auto frames = randomFrames(a.protocol, a.frames, a.seed);
    // Transmissions of 10 frames, a second apart, as a site keys up.
    Impairments imp = transmitter(a);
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
        if (a.misses) {
          // Where on the air it was decided (bit of its transmission), and
          // how far it is from the nearest frame that transmission sent.
          double bit = -1, of = 0;
          std::size_t tx = 0;
          for (std::size_t k = 0; k < st.size(); ++k)
            if (d.seconds >= st[k].startSeconds) {
              bit = (d.seconds - st[k].startSeconds) / synth.bitSeconds();
              of = static_cast<double>(st[k].bits.size());
              tx = k;
            }
          int near = 99;
          std::uint64_t nearXor = 0;
          for (std::size_t k = tx * 10; k < std::min(frames.size(), tx * 10 + 10); ++k)
            if (std::popcount(frames[k].bits ^ d.bits) < near) {
              near = std::popcount(frames[k].bits ^ d.bits);
              nearXor = frames[k].bits ^ d.bits;
            }
          std::fprintf(stderr,
                       "never sent %.1f dB at %.3f s length %d bits %llx at bit %.0f of %.0f, "
                       "%d bits off a sent one (%llx)\n",
                       e, d.seconds, d.frameLength, static_cast<unsigned long long>(d.bits), bit, of, near,
                       static_cast<unsigned long long>(nearXor));
        }
      }
    }
    // Where in its transmission each lost frame sat: tells a detector that
    // opens late from frames cut at the ends or lost to noise anywhere.
    if (a.misses)
      for (std::size_t i = 0; i < frames.size(); ++i)
        if (sent.count(frames[i].bits))
          std::fprintf(stderr, "missed %.1f dB transmission %zu frame %zu\n", e, i / 10, i % 10);
    std::printf("%s,%.1f,%s,%s,%d,%d,%d,%.4f,%.4f,%s,%.2f,%s\n", a.protocol.c_str(), e,
                std::isfinite(a.voice) ? std::to_string(a.voice).c_str() : "none",
                a.squelch ? "on" : "off", scored, decoded, unsent,
                scored > 0 ? static_cast<double>(decoded) / scored : 0.0, idealFrameRate(e, L), "all", a.bitRate,
                filterName(a).c_str());
    std::fflush(stdout);
  }
  return 0;
}

int soak(const Args& a) {
  Impairments imp = transmitter(a);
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
  if (argc >= 2 && std::strcmp(argv[1], "iq") == 0) return ltr::iqSweep(argc, argv);
  const ltr::Args a = ltr::parse(argc, argv);
  if (a.mode == "sweep") return ltr::sweep(a);
  if (a.mode == "soak") return ltr::soak(a);
  if (a.mode == "acquire") return ltr::acquire(a);
  std::fprintf(stderr, "quality: mode is sweep or soak\n");
  return 2;
}
