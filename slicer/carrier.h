// Data-carrier detector: holds the pin still while the audio does not look
// like the control stream, so noise and voice without data cannot feed the
// framer random frames.
//
// The control stream's edges fall on a grid of one bit period; noise and
// voice edges fall anywhere. Each edge is judged by the edges around it
// (a window reaching W bits both ways; the slicer's output is delayed by W
// so that a burst's first sync is judged with the burst after it):
//   phase of edge i:  p_i = 2 pi t_i / bit period
//   Z = |sum exp(j p_i)|^2 / N      (Rayleigh statistic; Exp(1) on noise)
// An edge passes when N is plausible for data and Z is large.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ltr {

class EdgeSink {
 public:
  virtual ~EdgeSink() = default;
  // `counts`: timer counts since the start of the audio; never decreasing.
  virtual void edge(bool level, std::uint64_t counts) = 0;
};

// An edge passes when the whole window, or the half before it, or the half
// after it, looks like data: the halves keep the first and last edges of a
// transmission, which have noise on one side.
// Measured (quality soak, 10 h each at 48 kHz, bits regenerated, seeds 7
// and 8): pure noise 490 false decodes without the detector, 0 with it;
// voice without data 519 without, 0 with it (2 with a 40-bit confirmation).
// Window and threshold, 90 % point with voice at the data's level (2000
// frames a point) minus the ideal's, Regular / Passport, and voice soak:
//   24 bits, Z >= 7: 1.99 / 2.12 dB, 0 false (3 and 5 frames reached the checks)
//   32 bits, Z >= 7: 1.58 / 1.75 dB, 2 false on seed 7
//   32 bits, Z >= 8: 1.66 / 1.79 dB, 0 false (0 and 3 reached the checks)
//   32 bits, Z >= 9: 1.73 / 1.89 dB, 0 false
// Detector off: 1.57 / 1.72 dB; 40 or 48 bits gain nothing over 32. Hold,
// hold phase and edges per bit changed nothing measurable.
struct CarrierTuning {
  bool enabled = true;
  bool regenerated = false;  // set by the slicer when it regenerates bits
  double windowBits = 32.0;
  double minRayleigh = 8.0;
  int minEdges = 5;
  // After a clear verdict, this long an edge within this part of a bit of
  // the data's grid passes on its own.
  double holdBits = 48.0;
  // Where the pin rests while held: low reads as 1 bits in normal
  // polarity, so TRACKSLICERMODE=INVERT wants it high.
  bool idleHigh = false;
  // Open with no edge for this long: parked. Longer than any run of equal
  // bits in a frame, shorter than the 31 bits of the shortest one.
  double parkBits = 24.0;
  // A stretch passes only once open this long: every transmission carries
  // at least a frame, flukes of noise and voice are shorter.
  double minOpenBits = 60.0;
  double holdPhase = 0.2;
  // A stretch that opens this soon after a sync found in the audio starts
  // at the sync: its first edges, judged with noise on one side, may fail
  // when the rest of the frame passes. Isolated gaps (see the slicer's
  // acquisition) 0: 2.86 / 2.66 dB, 20: 2.75 / 2.51, 64: 2.72 / 2.48.
  double syncReachBits = 64.0;
  // ...and its edges need a Z of only this much: the sync is evidence of
  // its own. First frames of isolated transmissions at 12 dB with voice,
  // transmit filter 4th order at 180 Hz: 8: 91.5 %, 7: 94.0 %, 6 and 5:
  // 94.5 %; 10 h of noise: no false frame with 6.
  double syncRayleigh = 6.0;
  // ...and only a sync whose bits fall on the grid of the edge that opens
  // the stretch, within this share of a bit: noise before a key-up has
  // syncs of its own, anywhere, and the bits read from one run into the
  // transmission's dotting as a frame. False frames at 8 dB, 10,000 sent,
  // Regular with voice / Passport / Passport with voice, 48 kHz: 2 / 2 / 1
  // with any sync, 1 / 1 / 0 with 0.35; first frames at 12 dB, 4th-order
  // 180 Hz transmit filter, 305 bit/s, Regular / Passport: 99.31 / 97.88 %
  // with any, 99.19 / 97.81 % with 0.35, 99.00 / 97.81 % with 0.25.
  double syncGridShare = 0.35;
  // An edge of a confirmed stretch stays in it, on the grid or off it,
  // while its window gives this much Z and the half ahead of it
  // stayAheadRayleigh: on a weak signal, noise pushes single comparator
  // edges off the grid and windows below minRayleigh in mid-stream (Regular
  // at 6 dB: 190 such closings in 400 transmissions, each costing the frame
  // in flight). The half ahead is noise once a transmission ends, and voice
  // read on after it makes frames. Only with `regenerated`, where the judged
  // edge is not what reaches the pin. Measured, 4000 frames a point, 48 kHz,
  // no voice / voice: the 90 % point of continuous Regular 1.05 / 1.13 dB
  // from the ideal without, 0.99 / 1.07 with 3 alone, 1.00 / 1.07 with 3
  // and 2 ahead; never-sent frames in 1600 isolated Regular transmissions
  // in clean audio with voice 7 without, 18 with 3 alone, 7 with 3 and 2
  // ahead. 10 h soaks of noise and of voice: no false frame in any.
  double stayRayleigh = 3.0;
  double stayAheadRayleigh = 2.0;
  double maxEdgesPerBit = 1.25;  // data changes at most once a bit
  // Sites send 300 bit/s give or take their crystals, the timer's grid is
  // 297.9: across a window of 64 bits 0.7 % moves the phase by half a
  // bit. The statistic is taken on the grids of these bit rates, relative
  // to the timer's, and the best counts: each covers 0.4 % either side
  // within a loss of 1 dB in Z, together 294.4 to 306.0 bit/s.
  static constexpr int kRateTrials = 5;
  std::array<double, kRateTrials> rateTrials{-0.0078, 0.0, 0.0078, 0.0156, 0.0234};
};

class CarrierDetector {
 public:
  CarrierDetector(EdgeSink& out, const CarrierTuning& t = {});

  // `loud`: the data band holds enough of the audio's power for data (see
  // the slicer); an edge without it never gives a clear verdict.
  void edge(bool level, double counts, bool loud = true);
  // With `regenerated` set, the edges judged above only decide when the
  // gate is open; these are the ones passed on while it is.
  void payload(bool level, double counts);
  // The slicer found a sync whose first bit begins at `counts`.
  void syncAt(double counts) {
    syncMarks_[nextMark_] = counts;
    nextMark_ = (nextMark_ + 1) % syncMarks_.size();
  }
  // No edge before `counts` is still to come: edges a window older are
  // judged and passed on.
  void advance(double counts);
  // End of input: judge whatever is left with the window it has.
  void flush();

  double delayCounts() const { return enabled_ ? window_ : 0.0; }
  std::uint64_t edgesIn() const { return edgesIn_; }
  std::uint64_t edgesPassed() const { return edgesPassed_; }
  bool open() const { return lastOpen_; }

 private:
  static constexpr int kTrials = CarrierTuning::kRateTrials;
  struct Pending {
    double counts;
    bool level;
    std::array<float, kTrials> c, s;  // the phase on each trial's grid
    bool loud;
  };
  void judgeReady(double horizon);
  // The trial whose grid fits edge i best (-1 when none looks like data),
  // the largest Z of any, and of the half after the edge.
  struct Verdict {
    int trial = -1;
    double z = 0;
    double ahead = 0;
  };
  Verdict judge(std::size_t i) const;
  bool staysOpen(const Pending& e, const Verdict& v) const;
  // Z of the sums, 0 when the count of edges does not fit data.
  double rayleigh(double c, double s, int n, double maxEdges) const;
  bool onGrid(const Pending& e) const;
  void decide(std::size_t i);
  void offer(const Pending& e);
  void closeStretch(double at);
  void releaseUpTo(double t);
  void dropUpTo(double t);
  void emitPin(bool level, double at);
  void pass(const Pending& e);

  EdgeSink& out_;
  bool enabled_;
  bool payloadMode_;
  std::deque<Pending> payload_;
  double window_;
  double minRayleigh_;
  int minEdges_;
  bool idleHigh_;
  double hold_;
  double park_;
  double minOpen_;
  double stretchStart_ = 0;
  double syncReach_;
  // The latest syncs the slicer found. It marks them as it decides, a
  // window ahead of the edges judged here, so the sync that begins a
  // stretch may already have one or two after it.
  std::array<double, 4> syncMarks_{-1e300, -1e300, -1e300, -1e300};
  std::size_t nextMark_ = 0;
  double syncRayleigh_;
  double syncGrid_;
  double stayRayleigh_;
  double stayAheadRayleigh_;
  // The latest sync at or before `t` within reach, if any; with a `period`
  // (counts a bit), only one whose bits fall on the grid `t` lies on.
  std::optional<double> syncBefore(double t, double period = 0) const {
    std::optional<double> best;
    for (double m : syncMarks_)
      if (m <= t && t - m <= syncReach_ &&
          (period <= 0 || std::fabs(std::remainder(t - m, period)) <= syncGrid_ * period) && (!best || m > *best))
        best = m;
    return best;
  }
  // Z an edge needs: less within reach after a sync the slicer found.
  double needed(double t) const { return syncBefore(t) ? syncRayleigh_ : minRayleigh_; }
  // Where a stretch at `t` begins: a recent sync (on the grid of `period`,
  // when given), else the edge.
  double startFor(double t, double period = 0) const { return syncBefore(t, period).value_or(t); }
  bool confirmed_ = false;
  std::vector<Pending> held_;
  double lastPassed_ = -1e300;
  double holdCos_;
  double lastStrong_ = -1e300;
  std::array<double, kTrials> refC_{}, refS_{};
  std::array<double, kTrials> trialCounts_{};  // a bit on each trial's grid
  int trial_ = 1;  // the grid of the last clear verdict
  double maxEdges_;
  double maxHalfEdges_;
  std::deque<Pending> edges_;  // judged ones kept while still in a window
  std::size_t firstUnjudged_ = 0;
  bool pinLevel_ = false;
  bool started_ = false;
  std::uint64_t lastCounts_ = 0;
  bool lastOpen_ = false;
  std::uint64_t edgesIn_ = 0;
  std::uint64_t edgesPassed_ = 0;
};

}  // namespace ltr
