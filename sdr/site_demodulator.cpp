#include "sdr/site_demodulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "sdr/band_conditioner.h"
#include "sdr/band_power.h"
#include "sdr/carrier_centre.h"
#include "sdr/channel_extractor.h"
#include "sdr/frequency_error.h"
#include "sdr/voice_path.h"

namespace ltr {

namespace {

// A receiver's discriminator gives full scale at 5 kHz deviation; the
// slicer's thresholds follow the audio's own levels, so only the data's
// share of that scale matters, and it is the same as off a receiver.
constexpr double kFullScaleHz = 5000.0;
// Channel samples a chunk: a few ms of the band, so the error loop and the
// voice mask act often, and the buffers stay in the cache.
constexpr std::size_t kChunkOutputs = 64;
// A channel needs its own band and the guard to the next inside the capture.
constexpr double kChannelHalfHz = 12500.0;
// A channel's filters pass about this much noise bandwidth.
constexpr double kChannelNoiseHz = 25000.0;
// Keyed, for the error's loop: the channel's power this far above the
// noise it would pass alone (6 dB).
constexpr double kKeyedRatio = 4.0;
// The data's two levels lie about 2 kHz apart (1 kHz deviation); voice
// barely survives a bit's average. Further apart is noise.
constexpr double kMaxCentreSpanHz = 5000.0;
// A carrier's power centred further than this from a channel's middle
// belongs to the channel beside it (a tuning error of half a channel).
constexpr double kOffCentreHz = 4000.0;
// The spectrum for the error search and the carrier levels: ~600 Hz bins,
// 50 frames a second, averaged over about 0.2 s.
constexpr double kSpectrumBinHz = 600.0;
constexpr double kSpectrumFrames = 50.0;
constexpr double kSpectrumAverage = 0.1;

// The discriminator's angle, within 1e-5 rad (0.04 Hz at 25 ksps) at a
// fraction of the library's cost; it runs for every channel sample.
float angleOf(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  const float hi = std::max(ax, ay), lo = std::min(ax, ay);
  if (hi == 0.0f) return 0.0f;
  const float a = lo / hi, s = a * a;
  float r = ((-0.0464964749f * s + 0.15931422f) * s - 0.327622764f) * s * a + a;
  if (ay > ax) r = 1.57079637f - r;
  if (x < 0) r = 3.14159274f - r;
  return y < 0 ? -r : r;
}

std::string mhz(double hz, bool unit = true) {
  char b[32];
  std::snprintf(b, sizeof b, unit ? "%.4f MHz" : "%.4f", hz / 1e6);
  return b;
}

}  // namespace

struct SiteDemodulator::Channel : EdgeSink {
  SiteDemodSink* sink = nullptr;
  std::size_t index = 0;
  std::string refusal, note;
  std::unique_ptr<ChannelExtractor> extractor;
  int bin = 0;  // the bank's bin it is taken from
  std::unique_ptr<SoftwareSlicer> slicer;
  std::unique_ptr<VoicePath> voice;
  std::unique_ptr<CarrierCentre> centre;
  bool wasKeyed = false;
  double levelDb = 0;
  Cf previous{1, 0};
  void edge(bool level, std::uint64_t counts) override { sink->edge(index, level, counts); }
};

struct SiteDemodulator::State {
  BinBank bank;
  DecimationPlan plan;
  std::size_t chunk = 0;
  BandConditioner conditioner;
  BandPower spectrum;
  FrequencyErrorEstimator error;
  std::vector<Channel> channels;
  std::vector<Cf> pending, baseband, channelSamples;
  std::vector<float> audio, voice, hz;
  std::vector<double> means;
  std::uint64_t voiceMask = 0;

  State(const SiteDemodSettings& s, std::vector<bool> usable)
      : bank(s.inputRate),
        plan(planDecimation(bank.used() ? bank.binRate() : s.inputRate)),
        conditioner(s.inputRate),
        spectrum(s.inputRate, kSpectrumBinHz, kSpectrumFrames, kSpectrumAverage),
        error(s.channelHz, std::move(usable), s.centreHz, s.ppm, s.fixedError) {
    chunk = static_cast<std::size_t>(bank.hop() * plan.total()) * kChunkOutputs;
  }
};

SiteDemodulator::SiteDemodulator(const SiteDemodSettings& settings, SiteDemodSink& sink)
    : settings_(settings), sink_(sink) {
  const double half = settings.inputRate / 2;
  std::vector<bool> usable;
  std::vector<Channel> channels(settings.channelHz.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const double f = settings.channelHz[i];
    const double at = f - settings.centreHz;
    Channel& c = channels[i];
    c.sink = &sink_;
    c.index = i;
    if (std::fabs(at) + kChannelHalfHz > half)
      c.refusal = mhz(f) + " is outside the captured band (" + mhz(settings.centreHz - half, false) + " to " +
                  mhz(settings.centreHz + half) + ")";
    else if (std::fabs(at) < kChannelPassHz)
      c.note = mhz(f) + " lies at the band's centre, where the receiver's DC spike is: its carrier is "
               "weakened with the spike; tune the centre beside the site's channels";
    usable.push_back(c.refusal.empty());
  }
  state_ = std::make_unique<State>(settings, usable);
  state_->channels = std::move(channels);
  for (Channel& c : state_->channels) {
    if (!c.refusal.empty()) continue;
    c.extractor = std::make_unique<ChannelExtractor>(state_->plan, 0.0);
    tune(c);
    c.slicer = std::make_unique<SoftwareSlicer>(state_->plan.channelRate(), static_cast<EdgeSink&>(c), settings.slicer);
    c.centre = std::make_unique<CarrierCentre>(state_->plan.channelRate(), kControlBitRate, kMaxCentreSpanHz);
  }
  state_->means.assign(state_->channels.size(), std::numeric_limits<double>::quiet_NaN());
}

SiteDemodulator::~SiteDemodulator() = default;

std::size_t SiteDemodulator::channelCount() const { return state_->channels.size(); }
const std::string& SiteDemodulator::refusal(std::size_t i) const { return state_->channels[i].refusal; }
const std::string& SiteDemodulator::note(std::size_t i) const { return state_->channels[i].note; }
double SiteDemodulator::levelDb(std::size_t i) const { return state_->channels[i].levelDb; }
double SiteDemodulator::channelRate() const { return state_->plan.channelRate(); }

bool SiteDemodulator::frequencyError(double& ppm) const {
  if (!state_->error.known()) return false;
  ppm = state_->error.ppm();
  return true;
}

void SiteDemodulator::setVoiceChannels(std::uint64_t mask) {
  state_->voiceMask = mask;
  for (Channel& c : state_->channels) {
    const bool want = c.index < 64 && (mask >> c.index & 1u) != 0 && c.refusal.empty();
    if (want && !c.voice) c.voice = std::make_unique<VoicePath>(channelRate());
    if (!want) c.voice.reset();
  }
}

std::uint64_t SiteDemodulator::countsSoFar() const {
  return static_cast<std::uint64_t>(static_cast<double>(samples_) * kTimerHz / settings_.inputRate);
}

std::uint64_t SiteDemodulator::passedCounts() const {
  std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
  for (const Channel& c : state_->channels)
    if (c.slicer) least = std::min(least, c.slicer->passedCounts());
  return least == std::numeric_limits<std::uint64_t>::max() ? countsSoFar() : least;
}

void SiteDemodulator::process(const std::complex<float>* samples, std::size_t n) {
  State& s = *state_;
  while (n > 0) {
    if (s.pending.empty() && n >= s.chunk) {
      s.baseband.assign(samples, samples + s.chunk);
      runChunk(s.baseband.data(), s.chunk);
      samples += s.chunk;
      n -= s.chunk;
      continue;
    }
    const std::size_t take = std::min(n, s.chunk - s.pending.size());
    s.pending.insert(s.pending.end(), samples, samples + take);
    samples += take;
    n -= take;
    if (s.pending.size() == s.chunk) {
      runChunk(s.pending.data(), s.chunk);
      s.pending.clear();
    }
  }
}

void SiteDemodulator::finish() {
  State& s = *state_;
  const auto step = static_cast<std::size_t>(s.bank.hop() * s.plan.total());
  const std::size_t whole = s.pending.size() / step * step;
  if (whole > 0) runChunk(s.pending.data(), whole);
  s.pending.clear();
  for (Channel& c : s.channels)
    if (c.slicer) c.slicer->finish();
}

void SiteDemodulator::tune(Channel& c) {
  State& s = *state_;
  const double want = s.error.offsetHz(c.index);
  double within = want;
  if (s.bank.used()) {
    // A channel the error moved past its bin's flat reach goes to the next
    // bin (a moment's glitch, once in a long while).
    if (std::fabs(want - s.bank.centreOf(c.bin)) > s.bank.reach()) c.bin = s.bank.binOf(want);
    within = want - s.bank.centreOf(c.bin);
  }
  if (within != c.extractor->offset()) c.extractor->setOffset(within);
}

void SiteDemodulator::trackCentre(Channel& c, const float* audio, std::size_t n) {
  State& s = *state_;
  // The channel's own power against the band's floor: it follows a key-up
  // or a drop within the chunk, where the spectrum takes a fifth of a second.
  double power = 0;
  for (std::size_t k = 0; k < n; ++k) power += std::norm(s.channelSamples[k]);
  power /= static_cast<double>(std::max<std::size_t>(n, 1));
  const double noise = s.spectrum.floor() * kChannelNoiseHz / settings_.inputRate;
  c.levelDb = noise > 0 ? 10.0 * std::log10(std::max(power / noise, 1e-3)) : 0.0;
  const bool keyed = noise > 0 && power > kKeyedRatio * noise;
  if (keyed && !c.wasKeyed) c.centre->reset();
  if (!keyed) c.centre->interrupt();
  c.wasKeyed = keyed;
  double hz = std::numeric_limits<double>::quiet_NaN();
  if (keyed) {
    s.hz.resize(n);
    for (std::size_t k = 0; k < n; ++k) s.hz[k] = audio[k] * static_cast<float>(kFullScaleHz);
    c.centre->process(s.hz.data(), n);
    if (!c.centre->centre(hz)) hz = std::numeric_limits<double>::quiet_NaN();
  }
  s.means[c.index] = hz;
}

// Until the error is found every channel sits where its carrier would be
// with none: a dongle's 20 ppm at 850 MHz puts the next channel's carrier
// inside this one's filter, and its frames and voice would pass for this
// channel's. A carrier well off the channel's centre is not its own; a
// still line says nothing instead. With no carrier in the channel the
// centroid is the noise's, anywhere: the hiss stays, or the squelch would
// take each still stretch for a quieting carrier and open on the hiss after.
bool SiteDemodulator::offCentre(const Channel& c) const {
  const State& s = *state_;
  if (s.error.known() || s.spectrum.frames() == 0 || !c.wasKeyed) return false;
  const double at = s.error.offsetHz(c.index);
  const double centroid = s.spectrum.centroid(at - kChannelHalfHz, at + kChannelHalfHz, s.spectrum.floor());
  return std::fabs(centroid - at) > kOffCentreHz;
}

void SiteDemodulator::runChunk(std::complex<float>* x, std::size_t n) {
  State& s = *state_;
  const std::uint64_t startCounts = countsSoFar();
  s.conditioner.process(x, n);
  if (s.spectrum.feed(x, n)) s.error.onSpectrum(s.spectrum);
  const std::size_t outputs = n / static_cast<std::size_t>(s.bank.hop() * s.plan.total());
  if (s.bank.used()) s.bank.process(x, n);
  std::vector<Cf>& z = s.channelSamples;
  z.resize(outputs);
  s.audio.resize(outputs);
  const float toAudio = static_cast<float>(channelRate() / (2.0 * std::numbers::pi) / kFullScaleHz);
  for (Channel& c : s.channels) {
    if (!c.extractor) continue;
    tune(c);
    if (s.bank.used())
      c.extractor->process(s.bank.bin(c.bin), n / static_cast<std::size_t>(s.bank.hop()), z.data());
    else
      c.extractor->process(x, n, z.data());
    for (std::size_t k = 0; k < outputs; ++k) {
      const Cf d = z[k] * std::conj(c.previous);
      c.previous = z[k];
      s.audio[k] = angleOf(d.imag(), d.real()) * toAudio;
    }
    trackCentre(c, s.audio.data(), outputs);
    if (offCentre(c)) std::fill(s.audio.begin(), s.audio.end(), 0.0f);
    c.slicer->process(s.audio.data(), outputs);
    if (c.voice) {
      s.voice.clear();
      c.voice->process(s.audio.data(), outputs, s.voice);
      if (!s.voice.empty()) sink_.voice(c.index, s.voice.data(), s.voice.size(), startCounts);
    }
  }
  samples_ += n;
  s.error.track(s.means, static_cast<double>(n) / settings_.inputRate);
}

}  // namespace ltr
