// The IQ path of a whole site. x_realtime is seconds of signal a second of
// one core: its inverse is the share of a core the path takes.
//
// Channel extraction, 20 channels out of 2.4 Msps, each to 25 ksps
// (RelWithDebInfo, this machine's AMD EPYC, one core; see the report of
// `build/bench/bench_sdr_site`):
//   mixer + two decimating FIRs (ours, sdr/channel_extractor): the kept one
//   liquid-dsp nco_crcf mix + firdecim_crcf, same taps:          slower
//   liquid-dsp firpfbch2_crcf (24 bins) + a fine stage per channel
// The figures are in the README's SDR section and the branch's report; the
// polyphase bank is cheaper per channel but its bins are fixed: a channel
// between two bins, or one the frequency error moves across a bin's edge,
// needs a wider, custom prototype and a bin switch mid-stream, which the
// mixer design does not.
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include <liquid/liquid.h>

#include "sdr/channel_extractor.h"
#include "sdr/site_demodulator.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/quality/fm_band.h"

namespace ltr {
namespace {

constexpr double kRate = 2.4e6;
constexpr double kCentre = 851.0e6;
constexpr int kChannels = 20;
constexpr double kSeconds = 2.0;

std::vector<double> plan() {
  std::vector<double> rf;
  for (int i = 0; i < kChannels; ++i) rf.push_back(kCentre - 987.5e3 + 100e3 * i);
  return rf;
}

// Two seconds of a busy site as an rtl-sdr's unsigned bytes: every other
// repeater keyed with data, the rest quiet, noise and a DC offset.
const std::vector<std::uint8_t>& siteCu8() {
  static const std::vector<std::uint8_t> bytes = [] {
    FmBand band;
    band.rate = kRate;
    band.centreHz = kCentre;
    band.noiseDb = -60;
    band.dc = {0.02f, -0.01f};
    std::vector<FmCarrier> carriers;
    const auto rf = plan();
    for (int i = 0; i < kChannels; i += 2) {
      std::vector<EncodedFrame> frames;
      for (unsigned k = 0; k < 20; ++k)
        frames.push_back(encodeRegular({1, 1u + static_cast<unsigned>(i) / 2, 1u + static_cast<unsigned>(i) / 2, 10 + k, 1}));
      FmCarrier c;
      c.rfHz = rf[static_cast<std::size_t>(i)];
      c.levelDb = -30 - i;
      c.audio = fmAudio({{0.05, backToBack(frames, 24)}}, kSeconds, 0.2);
      c.keyed = {{0.0, kSeconds + 1}};
      carriers.push_back(std::move(c));
    }
    std::vector<std::uint8_t> out;
    renderFmBand(band, carriers, kSeconds, [&](const std::complex<float>* x, std::size_t n) {
      for (std::size_t k = 0; k < n; ++k)
        for (float v : {x[k].real(), x[k].imag()})
          out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(v * 127.5f + 127.5f), 0L, 255L)));
    });
    return out;
  }();
  return bytes;
}

// As an IQ source hands them out: full scale +-1.
void toFloat(const std::uint8_t* b, std::size_t n, std::complex<float>* out) {
  for (std::size_t k = 0; k < n; ++k)
    out[k] = {(static_cast<float>(b[2 * k]) - 127.5f) / 127.5f, (static_cast<float>(b[2 * k + 1]) - 127.5f) / 127.5f};
}

const std::vector<std::complex<float>>& siteFloat() {
  static const std::vector<std::complex<float>> f = [] {
    const auto& b = siteCu8();
    std::vector<std::complex<float>> v(b.size() / 2);
    toFloat(b.data(), v.size(), v.data());
    return v;
  }();
  return f;
}

class Decoders : public SiteDemodSink {
 public:
  Decoders() {
    for (int i = 0; i < kChannels; ++i) chains_.push_back(std::make_unique<AudioChain>());
  }
  void edge(std::size_t channel, bool level, std::uint64_t counts) override { chains_[channel]->edge(level, counts); }
  std::size_t frames() const {
    std::size_t n = 0;
    for (const auto& c : chains_) n += c->frames().size();
    return n;
  }

 private:
  std::vector<std::unique_ptr<AudioChain>> chains_;
};

// Everything from the bytes to the decoders' frames.
void BM_SiteCu8WholePath(benchmark::State& state) {
  const auto& bytes = siteCu8();
  const std::size_t samples = bytes.size() / 2;
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::complex<float>> block(kBlock);
  std::size_t frames = 0;
  for (auto _ : state) {
    SiteDemodSettings s;
    s.inputRate = kRate;
    s.centreHz = kCentre;
    s.channelHz = plan();
    s.fixedError = state.range(0) == 0;
    Decoders d;
    SiteDemodulator demod(s, d);
    for (std::size_t at = 0; at < samples; at += kBlock) {
      const std::size_t n = std::min(kBlock, samples - at);
      toFloat(bytes.data() + 2 * at, n, block.data());
      demod.process(block.data(), n);
    }
    demod.finish();
    frames = d.frames();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SiteCu8WholePath)->Arg(0)->Arg(1)->ArgName("estimate")->Unit(benchmark::kMillisecond);

// Channel extraction alone, three ways.
void BM_ExtractMixerDecimator(benchmark::State& state) {
  const auto& x = siteFloat();
  const DecimationPlan p = planDecimation(kRate);
  const auto rf = plan();
  std::vector<ChannelExtractor> ch;
  for (double f : rf) ch.emplace_back(p, f - kCentre);
  const std::size_t chunk = static_cast<std::size_t>(p.total()) * 64;
  std::vector<std::complex<float>> out(64);
  for (auto _ : state) {
    for (std::size_t at = 0; at + chunk <= x.size(); at += chunk)
      for (auto& c : ch) c.process(x.data() + at, chunk, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractMixerDecimator)->Unit(benchmark::kMillisecond);

void BM_ExtractLiquidNcoFirdecim(benchmark::State& state) {
  const auto& x = siteFloat();
  const DecimationPlan p = planDecimation(kRate);
  const auto rf = plan();
  auto h1 = lowPassTaps(kRate, kChannelPassHz, p.middleRate() - kChannelStopHz);
  auto h2 = lowPassTaps(p.middleRate(), kChannelPassHz, kChannelStopHz);
  std::vector<nco_crcf> nco;
  std::vector<firdecim_crcf> d1, d2;
  for (double f : rf) {
    nco.push_back(nco_crcf_create(LIQUID_NCO));
    nco_crcf_set_frequency(nco.back(), static_cast<float>(2 * M_PI * (f - kCentre) / kRate));
    d1.push_back(firdecim_crcf_create(static_cast<unsigned>(p.d1), h1.data(), static_cast<unsigned>(h1.size())));
    d2.push_back(firdecim_crcf_create(static_cast<unsigned>(p.d2), h2.data(), static_cast<unsigned>(h2.size())));
  }
  const std::size_t chunk = static_cast<std::size_t>(p.total()) * 64;
  std::vector<std::complex<float>> mixed(chunk), mid(chunk / static_cast<std::size_t>(p.d1)), out(64);
  for (auto _ : state) {
    for (std::size_t at = 0; at + chunk <= x.size(); at += chunk)
      for (std::size_t c = 0; c < rf.size(); ++c) {
        nco_crcf_mix_block_down(nco[c], const_cast<std::complex<float>*>(x.data() + at), mixed.data(), static_cast<unsigned>(chunk));
        firdecim_crcf_execute_block(d1[c], mixed.data(), static_cast<unsigned>(mid.size()), mid.data());
        firdecim_crcf_execute_block(d2[c], mid.data(), 64, out.data());
      }
    benchmark::DoNotOptimize(out.data());
  }
  for (std::size_t c = 0; c < rf.size(); ++c) {
    nco_crcf_destroy(nco[c]);
    firdecim_crcf_destroy(d1[c]);
    firdecim_crcf_destroy(d2[c]);
  }
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractLiquidNcoFirdecim)->Unit(benchmark::kMillisecond);

// A polyphase analysis bank of 24 bins of 100 kHz (each out at 200 kHz),
// then per channel the fine mixer and decimation from its bin.
void BM_ExtractPolyphaseBank(benchmark::State& state) {
  const auto& x = siteFloat();
  constexpr unsigned kBins = 24;
  const double binRate = 2 * kRate / kBins;
  firpfbch2_crcf bank = firpfbch2_crcf_create_kaiser(LIQUID_ANALYZER, kBins, 4, 70.0f);
  const auto rf = plan();
  const DecimationPlan fine = planDecimation(binRate);
  std::vector<ChannelExtractor> ch;
  std::vector<unsigned> bin;
  for (double f : rf) {
    const double off = f - kCentre;
    const long b = std::lround(off / (kRate / kBins));
    bin.push_back(static_cast<unsigned>((b + kBins) % kBins));
    ch.emplace_back(fine, off - static_cast<double>(b) * kRate / kBins);
  }
  const std::size_t hop = kBins / 2;
  const std::size_t perChunk = static_cast<std::size_t>(fine.total()) * 64;  // bank outputs a chunk
  std::vector<std::complex<float>> bankOut(kBins), out(64);
  std::vector<std::vector<std::complex<float>>> perBin(rf.size(), std::vector<std::complex<float>>(perChunk));
  for (auto _ : state) {
    std::size_t filled = 0;
    for (std::size_t at = 0; at + hop <= x.size(); at += hop) {
      firpfbch2_crcf_execute(bank, const_cast<std::complex<float>*>(x.data() + at), bankOut.data());
      for (std::size_t c = 0; c < rf.size(); ++c) perBin[c][filled] = bankOut[bin[c]];
      if (++filled == perChunk) {
        for (std::size_t c = 0; c < rf.size(); ++c) ch[c].process(perBin[c].data(), perChunk, out.data());
        filled = 0;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  firpfbch2_crcf_destroy(bank);
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractPolyphaseBank)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr
BENCHMARK_MAIN();
