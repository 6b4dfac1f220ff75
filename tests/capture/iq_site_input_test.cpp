// The IQ port's site input: the stage's edges into a ring per channel at
// fast and real pace, the end of a recording, a read that blocks, and a
// source that cannot be opened.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <tuple>

#include "capture/input_end.h"
#include "capture/iq_site_input.h"
#include "tests/sdr/site_signal.h"
#include "tests/support/poll.h"

namespace ltr::test {
namespace {

// A recording in memory, read in blocks of uneven size as a file reader
// might hand them out.
class MemoryIqSource : public IqSource {
 public:
  MemoryIqSource(std::vector<IqSample> samples, double rate, double centre, bool file = true)
      : samples_(std::move(samples)), rate_(rate), centre_(centre), file_(file) {}
  std::string describe() const override { return "memory"; }
  double sampleRate() const override { return rate_; }
  double centreHz() const override { return centre_; }
  bool isFile() const override { return file_; }
  std::size_t read(IqSample* out, std::size_t max) override {
    const std::size_t n = std::min({max, samples_.size() - at_, 1000 + (reads_++ * 7919) % 30000});
    std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(at_), samples_.begin() + static_cast<std::ptrdiff_t>(at_ + n), out);
    at_ += n;
    return n;
  }

 private:
  std::vector<IqSample> samples_;
  double rate_, centre_;
  bool file_;
  std::size_t at_ = 0, reads_ = 0;
};

// A device that never delivers: its read waits until stop().
class SilentDevice : public IqSource {
 public:
  std::string describe() const override { return "silent"; }
  double sampleRate() const override { return 240e3; }
  double centreHz() const override { return 851e6; }
  bool isFile() const override { return false; }
  std::size_t read(IqSample*, std::size_t) override {
    std::unique_lock<std::mutex> l(m_);
    waiting_ = true;
    cv_.wait(l, [&] { return stopped_; });
    return 0;
  }
  void stop() override {
    std::lock_guard<std::mutex> l(m_);
    stopped_ = true;
    cv_.notify_all();
  }
  bool waiting() {
    std::lock_guard<std::mutex> l(m_);
    return waiting_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool stopped_ = false, waiting_ = false;
};

class FailedSource : public IqSource {
 public:
  std::string describe() const override { return "iq:gone.cu8"; }
  std::string openFailure() const override { return "iq:gone.cu8: No such file or directory"; }
  double sampleRate() const override { return 0; }
  double centreHz() const override { return 0; }
  bool isFile() const override { return true; }
  std::size_t read(IqSample*, std::size_t) override { return 0; }
};

struct Site {
  FmBand band;
  std::vector<double> rf;
  std::vector<IqSample> samples;
};

// Three repeaters of a site, a few transmissions each, 240 ksps.
Site smallSite() {
  Site s;
  s.band.rate = 240e3;
  s.band.centreHz = 851.0e6;
  s.band.noiseDb = -55;
  s.rf = {850.9375e6, 851.025e6, 851.075e6};
  std::vector<FmCarrier> carriers;
  double seconds = 0;
  for (unsigned i = 0; i < s.rf.size(); ++i) {
    const Transmission t = transmission(repeaterFrames(i + 1, 6), 0.1 + 0.3 * i);
    seconds = std::max(seconds, t.keyed.second + 0.4);
    carriers.push_back(carrier(s.rf[i], -25, {t}, 3.0));
  }
  renderFmBand(s.band, carriers, seconds,
               [&](const IqSample* x, std::size_t n) { s.samples.insert(s.samples.end(), x, x + n); });
  return s;
}

using RingEdge = std::tuple<std::size_t, bool, std::uint32_t>;  // channel, level, interval

CaptureSettings fixedZero() {
  CaptureSettings c;
  c.iqPpmFixed = true;
  c.iq.ppm = 0;
  return c;
}

// The stage's own edges, as a ring would store them.
std::vector<RingEdge> edgesAtOnce(const Site& s) {
  DecodingSink sink(s.rf.size());
  SiteDemodSettings d = demodSettings(s.band, s.rf);
  SiteDemodulator demod(d, sink);
  demod.process(s.samples.data(), s.samples.size());
  demod.finish();
  std::vector<RingEdge> out;
  std::vector<std::uint64_t> last(s.rf.size(), 0);
  for (const auto& e : sink.edges()) {
    out.emplace_back(e.channel, e.level, static_cast<std::uint32_t>(e.counts - last[e.channel]));
    last[e.channel] = e.counts;
  }
  return out;
}

void drain(const SiteInput& in, std::vector<std::uint32_t>& read, std::vector<RingEdge>& out) {
  for (std::size_t ch = 0; ch < in.channelCount(); ++ch)
    while (!in.ring(ch).empty(read[ch])) {
      const EdgeSample e = in.ring(ch).take(read[ch]);
      out.emplace_back(ch, edgeLevel(e), edgeInterval(e));
    }
}

// Per channel, from its second edge (the first's interval counts from the
// ring's start, not from an edge).
std::vector<RingEdge> byChannel(std::vector<RingEdge> v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<RingEdge> out;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i > 0 && std::get<0>(v[i - 1]) == std::get<0>(v[i])) out.push_back(v[i]);
  return out;
}

TEST(IqSiteInput, FastPaceGivesTheEdgesOfTheStageAtOnce) {
  const Site s = smallSite();
  const auto want = byChannel(edgesAtOnce(s));
  auto input = makeIqSiteInput(std::make_unique<MemoryIqSource>(s.samples, s.band.rate, s.band.centreHz), "iq:site.cu8",
                               fixedZero(), s.rf);
  ASSERT_EQ(input->openFailure(), "");
  ASSERT_EQ(input->channelCount(), 3u);
  EXPECT_EQ(input->describe(), "iq:site.cu8 (240000 samples/s at 851.0000 MHz, 3 channels)");
  std::vector<std::uint32_t> read(3, 0);
  std::vector<RingEdge> got;
  std::uint64_t counts = 0, previous = 0;
  int blocks = 0;
  while (input->peekNext(counts)) {
    EXPECT_GE(counts, previous);
    previous = counts;
    input->deliverNext();
    drain(*input, read, got);  // after every block, as the main loop would
    ++blocks;
  }
  EXPECT_TRUE(input->ended());
  EXPECT_GT(blocks, 10);
  EXPECT_GT(want.size(), 3u * 6 * 10) << "each channel's frames";
  EXPECT_EQ(byChannel(got), want);
  double ppm = 1;
  ASSERT_TRUE(input->frequencyError(ppm));
  EXPECT_EQ(ppm, 0);
}

TEST(IqSiteInput, RealPacePlaysARecordingToItsEnd) {
  clearEndedInput();
  Site s = smallSite();
  s.samples.resize(static_cast<std::size_t>(1.2 * s.band.rate));  // a second and a bit of it
  const auto want = byChannel(edgesAtOnce(s));
  auto input = makeIqSiteInput(std::make_unique<MemoryIqSource>(s.samples, s.band.rate, s.band.centreHz), "iq:/x/site.cu8",
                               fixedZero(), s.rf);
  input->start();
  std::vector<std::uint32_t> read(3, 0);
  std::vector<RingEdge> got;
  EXPECT_TRUE(ltr::testing::pollUntil([&] {
    drain(*input, read, got);
    return input->ended();
  }, std::chrono::milliseconds(10000)));
  input->stop();
  drain(*input, read, got);
  EXPECT_EQ(byChannel(got), want);
  EXPECT_EQ(input->heardUntil(123), 123u);
  EXPECT_EQ(endedInput(), "iq:site.cu8");
}

TEST(IqSiteInput, StopDuringABlockedReadReturns) {
  auto device = std::make_unique<SilentDevice>();
  SilentDevice* d = device.get();
  auto input = makeIqSiteInput(std::move(device), "rtltcp:127.0.0.1:1234", fixedZero(), {851.05e6});
  input->start();
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return d->waiting(); }, std::chrono::milliseconds(5000)));
  input->stop();  // the test's time limit catches a hang
  EXPECT_FALSE(input->ended()) << "a device that was stopped did not end";
}

TEST(IqSiteInput, SourceThatCannotBeOpenedIsAtItsEnd) {
  auto input = makeIqSiteInput(std::make_unique<FailedSource>(), "iq:gone.cu8", fixedZero(), {851.0e6});
  EXPECT_EQ(input->openFailure(), "iq:gone.cu8: No such file or directory");
  EXPECT_TRUE(input->ended());
  std::uint64_t counts;
  EXPECT_FALSE(input->peekNext(counts));
  input->start();
  input->stop();
  double ppm;
  EXPECT_FALSE(input->frequencyError(ppm));
}

TEST(IqSiteInput, ChannelOutsideTheBandSaysWhy) {
  const Site s = smallSite();
  auto input = makeIqSiteInput(std::make_unique<MemoryIqSource>(s.samples, s.band.rate, s.band.centreHz), "iq:site.cu8",
                               fixedZero(), {s.rf[0], 853.0e6});
  EXPECT_EQ(input->channelProblem(0), "");
  EXPECT_EQ(input->channelProblem(1), "853.0000 MHz is outside the captured band (850.8800 to 851.1200 MHz)");
}

// Voice of the channels asked for, and of no other, at the voice rate.
struct VoiceLog : ChannelVoiceSink {
  std::vector<std::size_t> samples = std::vector<std::size_t>(3, 0);
  void voice(std::size_t channel, const float*, std::size_t n, std::uint64_t) override { samples[channel] += n; }
};

TEST(IqSiteInput, VoiceOfTheChannelsAskedFor) {
  const Site s = smallSite();
  auto input = makeIqSiteInput(std::make_unique<MemoryIqSource>(s.samples, s.band.rate, s.band.centreHz), "iq:site.cu8",
                               fixedZero(), s.rf);
  VoiceLog log;
  input->setVoiceSink(&log);
  input->setVoiceChannels(0b100);
  std::uint64_t counts;
  while (input->peekNext(counts)) input->deliverNext();
  EXPECT_EQ(input->voiceRate(), 8000);
  EXPECT_EQ(log.samples[0], 0u);
  EXPECT_EQ(log.samples[1], 0u);
  EXPECT_NEAR(static_cast<double>(log.samples[2]), static_cast<double>(s.samples.size()) / s.band.rate * 8000, 400);
}

}  // namespace
}  // namespace ltr::test
