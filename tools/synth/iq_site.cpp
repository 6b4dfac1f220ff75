#include "tools/synth/iq_site.h"

#include <algorithm>
#include <array>
#include <numbers>

#include "tools/synth/tx_filter.h"

namespace ltr {

namespace {

// The modulation is worked out at about this rate and interpolated to the
// sample rate: it holds nothing above a few kHz, and the per-sample work is
// then only a phase step and a table look-up per keyed repeater.
constexpr double kStepRate = 48000;
constexpr int kStepsPerBlock = 64;
constexpr int kTableBits = 13;
constexpr double kPhaseUnit = 4294967296.0;  // a cycle in phase counts

const std::array<std::complex<float>, 1u << kTableBits>& phasorTable() {
  static const auto table = [] {
    std::array<std::complex<float>, 1u << kTableBits> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      // The middle of each table step, so the mean phase error is nil.
      const double a = 2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(t.size());
      t[i] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    return t;
  }();
  return table;
}

double power(double db) { return std::pow(10.0, db / 10.0); }

// Gaussian noise cheaply: the sum of two draws from a table of the normal
// distribution's quantiles, over sqrt(2), is normal to within the table's
// steps, and one 64-bit random number gives both of I and Q.
constexpr int kNoiseBits = 12;
const std::array<float, 1u << kNoiseBits>& noiseTable() {
  static const auto table = [] {
    std::array<float, 1u << kNoiseBits> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double p = (static_cast<double>(i) + 0.5) / static_cast<double>(t.size());
      double lo = -10, hi = 10;  // bisection of the normal CDF
      for (int k = 0; k < 60; ++k) {
        const double mid = (lo + hi) / 2;
        (0.5 * std::erfc(-mid / std::numbers::sqrt2) < p ? lo : hi) = mid;
      }
      t[i] = static_cast<float>((lo + hi) / 2 / std::numbers::sqrt2);
    }
    return t;
  }();
  return table;
}

// The control line of one repeater: its NRZ level, integrated over any span
// so transitions inside a step count by their share of it; 0 while unkeyed.
class KeyedLine {
 public:
  KeyedLine(const std::vector<KeyedStretch>& st, double bitSeconds, double high)
      : st_(st), bitSeconds_(bitSeconds), high_(high) {}

  double area(double a, double b, bool& keyedAny) {
    double sum = 0;
    double t = a;
    keyedAny = keyed_;
    while (true) {
      if (!keyed_ && si_ < st_.size() && st_[si_].startSeconds < b) {
        const double start = std::max(t, st_[si_].startSeconds);
        sum += level_ * (start - t);
        t = start;
        keyed_ = !st_[si_].bits.empty();
        if (!keyed_) {
          ++si_;
          continue;
        }
        keyedAny = true;
        inLead_ = st_[si_].leadSeconds > 0;
        if (inLead_) {
          level_ = st_[si_].leadLevel * high_;
          edgeAt_ = bitsStart();
        } else {
          firstBit();
        }
        continue;
      }
      if (keyed_ && edgeAt_ < b) {
        const double e = std::max(t, edgeAt_);
        sum += level_ * (e - t);
        t = e;
        if (inLead_) {
          inLead_ = false;
          firstBit();
        } else if (++bit_ >= st_[si_].bits.size()) {
          keyed_ = false;
          level_ = 0;
          ++si_;
        } else {
          level_ = st_[si_].bits[bit_] ? high_ : -high_;
          edgeAt_ = bitsStart() + static_cast<double>(bit_ + 1) * bitSeconds_;
        }
        continue;
      }
      break;
    }
    return sum + level_ * (b - t);
  }

 private:
  double bitsStart() const { return st_[si_].startSeconds + st_[si_].leadSeconds; }
  void firstBit() {
    bit_ = 0;
    level_ = st_[si_].bits[0] ? high_ : -high_;
    edgeAt_ = bitsStart() + bitSeconds_;
  }

  const std::vector<KeyedStretch>& st_;
  double bitSeconds_;
  double high_;
  std::size_t si_ = 0, bit_ = 0;
  double edgeAt_ = 0;
  bool keyed_ = false, inLead_ = false;
  double level_ = 0;
};

// The gain of a repeater's fades at site time `t`: each point a step, or
// a ramp in dB from the level before it.
double fadeGain(const std::vector<GainPoint>& points, double t) {
  double db = 0, from = 0;
  for (const GainPoint& p : points) {
    if (t < p.atSeconds) break;
    db = p.rampSeconds > 0 && t < p.atSeconds + p.rampSeconds
             ? from + (p.gainDb - from) * (t - p.atSeconds) / p.rampSeconds
             : p.gainDb;
    from = p.gainDb;
  }
  return std::pow(10.0, db / 20.0);
}

}  // namespace

struct IqSiteSynth::Channel {
  Channel(const IqRepeater& r, const IqModulation& m, double stepRate)
      : line(r.stretches, m.bitSeconds, m.inverted ? 1.0 : -1.0),
        filter(stepRate, m.txFilterOrder, m.txFilterHz),
        amplitude(static_cast<float>(std::pow(10.0, r.levelDbfs / 20.0))),
        rampStep(m.rampSeconds > 0 ? 1.0 / (stepRate * m.rampSeconds) : 1.0) {}
  KeyedLine line;
  TransmitFilter filter;
  float amplitude;
  float gain = 1;  // of the fades, at the end of the last step
  double rampStep;
  std::size_t voice = 0;
  double envelope = 0;
  double inc = 0;  // phase counts a sample at the end of the last step
  std::uint32_t phase = 0;
};

double carrierToNoiseDb(const IqReceiver& rx, double levelDbfs) {
  return rx.cnDb + levelDbfs - rx.referenceDbfs;
}

IqSiteSynth::IqSiteSynth(const IqReceiver& rx, const IqModulation& mod, std::vector<IqRepeater> repeaters,
                         double seconds)
    : rx_(rx), mod_(mod), reps_(std::move(repeaters)), noise_(rx.seed ^ 0x1f83d9abfb41bd6bull) {
  total_ = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds) * rx_.sampleRate));
  decimation_ = std::max(1, static_cast<int>(std::lround(rx_.sampleRate / kStepRate)));
  stepRate_ = rx_.sampleRate / decimation_;
  for (const IqRepeater& r : reps_) channels_.push_back(new Channel(r, mod_, stepRate_));
  if (std::isfinite(rx_.cnDb)) {
    const double n0 = power(rx_.referenceDbfs) / (power(rx_.cnDb) * rx_.cnBandwidthHz);
    noiseSigma_ = std::sqrt(n0 * rx_.sampleRate / 2);
  }
  if (std::isfinite(rx_.dcDbfs)) {
    const auto a = static_cast<float>(std::sqrt(power(rx_.dcDbfs) / 2));
    dc_ = {a, a};
  }
  iqGain_ = static_cast<float>(std::pow(10.0, rx_.iqGainDb / 20.0));
  iqSin_ = static_cast<float>(std::sin(rx_.iqPhaseDeg * std::numbers::pi / 180));
  iqCos_ = static_cast<float>(std::cos(rx_.iqPhaseDeg * std::numbers::pi / 180));
  phasorTable();
  noiseTable();
}

IqSiteSynth::~IqSiteSynth() {
  for (Channel* c : channels_) delete c;
}

double IqSiteSynth::ppmAt(double fileSeconds) const {
  const double run = static_cast<double>(total_) / rx_.sampleRate;
  return rx_.ppm + (run > 0 ? rx_.driftPpm * fileSeconds / run : 0.0);
}

// The dongle's clock runs 1 + p(t) times the true rate, p linear in the
// recording's time t: site time is the integral of dt / (1 + p(t)).
double IqSiteSynth::siteSeconds(double fileSeconds) const {
  const double run = static_cast<double>(total_) / rx_.sampleRate;
  const double a = 1 + rx_.ppm * 1e-6;
  const double k = run > 0 ? rx_.driftPpm * 1e-6 / run : 0.0;
  return k == 0 ? fileSeconds / a : std::log1p(k * fileSeconds / a) / k;
}

double IqSiteSynth::fileSeconds(double siteSeconds) const {
  const double run = static_cast<double>(total_) / rx_.sampleRate;
  const double a = 1 + rx_.ppm * 1e-6;
  const double k = run > 0 ? rx_.driftPpm * 1e-6 / run : 0.0;
  return k == 0 ? siteSeconds * a : a * std::expm1(k * siteSeconds) / k;
}

double IqSiteSynth::apparentOffsetHz(std::size_t r, double fileSeconds) const {
  const double p = ppmAt(fileSeconds) * 1e-6;
  const double f = reps_[r].rfHz;
  return (f - rx_.centreHz) - f * p / (1 + p);
}

std::size_t IqSiteSynth::read(std::complex<float>* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (bufPos_ == buf_.size()) {
      if (made_ >= total_) break;
      fill();
    }
    const std::size_t k = std::min(n - done, buf_.size() - bufPos_);
    std::copy_n(buf_.begin() + static_cast<long>(bufPos_), k, out + done);
    bufPos_ += k;
    done += k;
  }
  return done;
}

void IqSiteSynth::fill() {
  const auto& table = phasorTable();
  const auto d = static_cast<std::size_t>(decimation_);
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(kStepsPerBlock) * d, total_ - made_));
  buf_.assign(n, {0, 0});
  bufPos_ = 0;
  const double toCounts = kPhaseUnit / rx_.sampleRate;
  for (std::size_t s = 0; s * d < n; ++s, ++step_) {
    const double t0 = static_cast<double>(step_) / stepRate_;
    const double t1 = static_cast<double>(step_ + 1) / stepRate_;
    const double a = siteSeconds(t0), b = siteSeconds(t1);
    const std::size_t from = s * d, to = std::min(n, from + d);
    for (std::size_t r = 0; r < channels_.size(); ++r) {
      Channel& c = *channels_[r];
      bool keyed = false;
      const double area = c.line.area(a, b, keyed);
      const double data = c.filter.step(area / (b - a));
      const double envFrom = c.envelope;
      c.envelope = keyed ? std::min(1.0, c.envelope + c.rampStep) : std::max(0.0, c.envelope - c.rampStep);
      if (envFrom == 0 && c.envelope == 0) continue;
      double hz = apparentOffsetHz(r, t1) + mod_.dataDeviationHz * data;
      const auto& voice = reps_[r].voice;
      while (c.voice < voice.size() && voice[c.voice].end <= b) ++c.voice;
      if (c.voice < voice.size() && voice[c.voice].start <= b)
        hz += mod_.voiceDeviationHz *
              std::sin(2 * std::numbers::pi * voice[c.voice].toneHz * (b - voice[c.voice].start));
      // From silence the step starts on its own frequency.
      const double incTo = hz * toCounts;
      const double incFrom = envFrom == 0 ? incTo : c.inc;
      const double incStep = (incTo - incFrom) / static_cast<double>(d);
      const float gainFrom = c.gain;
      c.gain = reps_[r].fades.empty() ? 1.0f : static_cast<float>(fadeGain(reps_[r].fades, b));
      const auto env0 = static_cast<float>(envFrom) * gainFrom * c.amplitude;
      const float envStep =
          (static_cast<float>(c.envelope) * c.gain - static_cast<float>(envFrom) * gainFrom) * c.amplitude /
          static_cast<float>(d);
      double inc = incFrom;
      float env = env0;
      std::uint32_t phase = c.phase;
      for (std::size_t i = from; i < to; ++i) {
        inc += incStep;
        env += envStep;
        phase += static_cast<std::uint32_t>(static_cast<std::int64_t>(inc));
        buf_[i] += env * table[phase >> (32 - kTableBits)];
      }
      c.phase = phase;
      c.inc = incTo;
    }
  }
  // The tuner's noise, then its mixers' imbalance, then the ADC's DC.
  const auto& gauss = noiseTable();
  const auto sigma = static_cast<float>(noiseSigma_);
  constexpr std::uint64_t kMask = (1u << kNoiseBits) - 1;
  for (std::complex<float>& x : buf_) {
    float i = x.real(), q = x.imag();
    if (sigma > 0) {
      const std::uint64_t r = noise_.next();
      i += sigma * (gauss[r & kMask] + gauss[(r >> kNoiseBits) & kMask]);
      q += sigma * (gauss[(r >> (2 * kNoiseBits)) & kMask] + gauss[(r >> (3 * kNoiseBits)) & kMask]);
    }
    x = std::complex<float>(i, iqGain_ * (q * iqCos_ + i * iqSin_)) + dc_;
  }
  made_ += n;
}

}  // namespace ltr
