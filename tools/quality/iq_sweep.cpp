// quality iq: a channel's decode rate through the IQ path (the band's bank,
// mixer, filters, discriminator, slicer, decoder) against carrier-to-noise
// in 25 kHz, beside the audio path on the same signal: the same carrier and
// noise density through one plain receiver (its channel filter and
// discriminator at 100 ksps) into the slicer.
//
//   quality iq [--frames N] [--from DB] [--to DB] [--step DB] [--rate SPS]
//              [--neighbour DB] [--receiver-rate SPS] [--seed N]
//   --receiver-rate: the plain receiver's discriminator rate (100 ksps, near
//   an analogue one; 25 ksps is the IQ path's own).
//   --neighbour: a second carrier 25 kHz above, this many dB stronger, keyed
//   throughout with data of its own (the audio path's receiver is taken to
//   reject it, as a good one does). -> CSV, then each path's 90 % point.
#include "tools/quality/iq_sweep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sdr/channel_extractor.h"
#include "sdr/site_demodulator.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/quality/fm_band.h"
#include "tools/quality/options.h"

namespace ltr {
namespace {

struct IqArgs {
  int frames = 300;
  double from = 2, to = 14, step = 1, rate = 2.4e6, neighbour = -INFINITY, receiverRate = 100e3;
  std::uint64_t seed = 1;
};

IqArgs parseIq(int argc, char** argv) {
  IqArgs a;
  for (int i = 2; i + 1 < argc + 1; i += 2) {
    const std::string k = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (k == "--frames") a.frames = static_cast<int>(num(v));
    else if (k == "--from") a.from = num(v);
    else if (k == "--to") a.to = num(v);
    else if (k == "--step") a.step = num(v);
    else if (k == "--rate") a.rate = num(v);
    else if (k == "--neighbour") a.neighbour = num(v);
    else if (k == "--receiver-rate") a.receiverRate = num(v);
    else if (k == "--seed") a.seed = static_cast<std::uint64_t>(num(v));
    else {
      std::fprintf(stderr, "quality: unknown option %s\n", k.c_str());
      std::exit(2);
    }
  }
  if (!(a.rate >= 200e3 && a.rate <= 3.2e6) || a.frames < 10 || !(a.step > 0) ||
      !(a.receiverRate >= 20e3 && a.receiverRate <= 100e3)) {
    std::fprintf(stderr, "quality iq: --rate 200000-3200000, --frames 10 or more, --step above 0, "
                         "--receiver-rate 20000-100000\n");
    std::exit(2);
  }
  return a;
}

constexpr double kCarrierDb = -30;
constexpr double kChannelOffset = 337.5e3;  // from the band's centre
constexpr double kReceiverRate = 100e3;

std::vector<EncodedFrame> frames(int n, std::uint64_t seed) {
  std::vector<EncodedFrame> f;
  std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  const auto pick = [&](unsigned lo, unsigned hi) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<unsigned>((s >> 33) % (hi - lo + 1));
  };
  for (int i = 0; i < n; ++i) f.push_back(encodeRegular({pick(0, 1), pick(1, 20), pick(1, 20), pick(1, 254), pick(1, 20)}));
  return f;
}

// Transmissions of 10 frames a second apart, as in the audio sweep.
struct Run {
  std::vector<KeyedStretch> stretches;
  std::vector<std::pair<double, double>> keyed;
  double seconds = 0;
};

Run transmissions(const std::vector<EncodedFrame>& f) {
  Run r;
  AudioSynth probe(kFmAudioRate, 0.2, {});
  double at = 0.5;
  for (std::size_t i = 0; i < f.size(); i += 10) {
    std::vector<EncodedFrame> group(f.begin() + static_cast<long>(i), f.begin() + static_cast<long>(std::min(f.size(), i + 10)));
    const BitStream bits = backToBack(group, 24);
    r.stretches.push_back({at + 0.1, bits});
    const double end = at + 0.1 + static_cast<double>(bits.size()) * probe.bitSeconds() + 0.1;
    r.keyed.emplace_back(at, end);
    at = end + 1.0;
  }
  r.seconds = at;
  return r;
}

int score(const std::vector<EncodedFrame>& sent, const std::vector<DecodedFrame>& got) {
  std::multiset<std::uint64_t> want;
  for (const auto& f : sent) want.insert(f.bits);
  int n = 0;
  for (const auto& d : got) {
    auto it = want.find(d.bits);
    if (d.frameLength == 40 && it != want.end()) {
      ++n;
      want.erase(it);
    }
  }
  return n;
}

class OneChannel : public SiteDemodSink {
 public:
  void edge(std::size_t channel, bool level, std::uint64_t counts) override {
    if (channel == 0) chain.edge(level, counts);
  }
  AudioChain chain;
};

int viaIq(const IqArgs& a, double cn, const FmCarrier& wanted, const FmCarrier* neighbour, double seconds,
          const std::vector<EncodedFrame>& sent) {
  FmBand band;
  band.rate = a.rate;
  band.centreHz = wanted.rfHz - kChannelOffset * std::min(1.0, a.rate / 2.4e6);
  band.noiseDb = kCarrierDb - cn;
  band.seed = a.seed * 1000 + static_cast<std::uint64_t>(cn * 10 + 500);
  SiteDemodSettings s;
  s.inputRate = a.rate;
  s.centreHz = band.centreHz;
  s.channelHz = {wanted.rfHz};
  s.fixedError = true;
  OneChannel sink;
  SiteDemodulator demod(s, sink);
  std::vector<FmCarrier> carriers{wanted};
  if (neighbour) carriers.push_back(*neighbour);
  renderFmBand(band, carriers, seconds, [&](const std::complex<float>* x, std::size_t n) { demod.process(x, n); });
  demod.finish();
  sink.chain.close();
  return score(sent, sink.chain.frames());
}

int viaReceiver(const IqArgs& a, double cn, const FmCarrier& wanted, double seconds, const std::vector<EncodedFrame>& sent) {
  FmBand band;
  band.rate = kReceiverRate;
  band.centreHz = wanted.rfHz;
  band.noiseDb = kCarrierDb - cn;
  band.seed = a.seed * 1000 + static_cast<std::uint64_t>(cn * 10 + 500) + 7;
  Decimator filter(1, lowPassTaps(kReceiverRate, kChannelPassHz, kChannelStopHz));
  // The discriminator at the filter's rate, or every d-th of its samples.
  const auto d = static_cast<std::size_t>(std::max(1L, std::lround(kReceiverRate / a.receiverRate)));
  const double rate = kReceiverRate / static_cast<double>(d);
  AudioChain chain;
  SoftwareSlicer slicer(rate, chain);
  std::vector<std::complex<float>> z;
  std::vector<float> audio;
  std::complex<float> previous{1, 0};
  std::size_t phase = 0;
  renderFmBand(band, {wanted}, seconds, [&](const std::complex<float>* x, std::size_t n) {
    z.resize(n);
    filter.process(x, n, z.data());
    audio.clear();
    for (std::size_t k = 0; k < n; ++k) {
      if (++phase < d) continue;
      phase = 0;
      audio.push_back(static_cast<float>(std::arg(z[k] * std::conj(previous)) * rate / (2 * M_PI) / kFmFullScaleHz));
      previous = z[k];
    }
    slicer.process(audio.data(), audio.size());
  });
  slicer.finish();
  chain.close();
  return score(sent, chain.frames());
}

double ninetyPoint(const std::vector<std::pair<double, double>>& curve) {
  for (std::size_t i = 1; i < curve.size(); ++i)
    if (curve[i - 1].second < 0.9 && curve[i].second >= 0.9) {
      const auto [x0, y0] = curve[i - 1];
      const auto [x1, y1] = curve[i];
      return x0 + (0.9 - y0) / (y1 - y0) * (x1 - x0);
    }
  return NAN;
}

}  // namespace

int iqSweep(int argc, char** argv) {
  const IqArgs a = parseIq(argc, argv);
  const auto sent = frames(a.frames, a.seed);
  const Run run = transmissions(sent);
  FmCarrier wanted;
  wanted.rfHz = 851.5e6;
  wanted.levelDb = kCarrierDb;
  wanted.audio = fmAudio(run.stretches, run.seconds, 0.2);
  wanted.keyed = run.keyed;
  FmCarrier neighbour;
  const bool withNeighbour = std::isfinite(a.neighbour);
  if (withNeighbour) {
    const auto other = frames(a.frames * 2, a.seed + 99);
    neighbour.rfHz = wanted.rfHz + 25e3;
    neighbour.levelDb = kCarrierDb + a.neighbour;
    neighbour.audio = fmAudio({{0.2, backToBack(other, 24)}}, run.seconds, 0.2);
    neighbour.keyed = {{0.0, run.seconds + 1}};
  }
  std::printf("cn_db,rate,neighbour_db,sent,iq_decoded,iq_fraction,audio_decoded,audio_fraction\n");
  std::vector<std::pair<double, double>> iq, audio;
  for (double cn = a.from; cn <= a.to + 1e-9; cn += a.step) {
    const int viaI = viaIq(a, cn, wanted, withNeighbour ? &neighbour : nullptr, run.seconds, sent);
    const int viaA = viaReceiver(a, cn, wanted, run.seconds, sent);
    const double n = static_cast<double>(sent.size());
    iq.emplace_back(cn, viaI / n);
    audio.emplace_back(cn, viaA / n);
    std::printf("%.1f,%.0f,%s,%zu,%d,%.4f,%d,%.4f\n", cn, a.rate,
                withNeighbour ? std::to_string(a.neighbour).c_str() : "none", sent.size(), viaI, viaI / n, viaA, viaA / n);
    std::fflush(stdout);
  }
  const double pi = ninetyPoint(iq), pa = ninetyPoint(audio);
  std::printf("# 90 %% of frames: IQ path %.2f dB, audio path %.2f dB, difference %.2f dB\n", pi, pa, pi - pa);
  return 0;
}

}  // namespace ltr
