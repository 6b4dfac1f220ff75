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

#include <cstddef>
#include <cstdint>
#include <deque>

namespace ltr {

class EdgeSink {
 public:
  virtual ~EdgeSink() = default;
  // `counts`: timer counts since the start of the audio; never decreasing.
  virtual void edge(bool level, std::uint64_t counts) = 0;
};

// Tuning, from tools/quality/false_decodes.sh and sweep.sh: with W = 16
// bits and Z >= 7 noise opens the gate for under 0.1 % of edges, while at
// 6 dB Eb/N0 bursts lose no edges.
struct CarrierTuning {
  bool enabled = true;
  double windowBits = 16.0;
  double minRayleigh = 7.0;
  int minEdges = 5;
  double maxEdgesPerBit = 1.25;  // data changes at most once a bit
};

class CarrierDetector {
 public:
  CarrierDetector(EdgeSink& out, const CarrierTuning& t = {});

  void edge(bool level, double counts);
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
  struct Pending {
    double counts;
    bool level;
    float c, s;
  };
  void judgeReady(double horizon);
  bool judge(std::size_t i) const;
  void pass(const Pending& e);

  EdgeSink& out_;
  bool enabled_;
  double window_;
  double minRayleigh_;
  int minEdges_;
  double maxEdges_;
  std::deque<Pending> edges_;  // judged ones kept while still in a window
  std::size_t firstUnjudged_ = 0;
  bool pinLevel_ = false;
  std::uint64_t lastCounts_ = 0;
  bool lastOpen_ = false;
  std::uint64_t edgesIn_ = 0;
  std::uint64_t edgesPassed_ = 0;
};

}  // namespace ltr
