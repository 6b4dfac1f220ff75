// A busy site's control stream near the slicer's 90 % point: transmissions
// of 10 frames back to back, a second apart, in the receiver's noise. The
// share of frames decoded holds the level the slicer reaches on long
// streams (its levels settle, its decisions lose the neighbouring bits'
// leak), with a margin; the slicer before either decoded a good deal less.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tools/synth/synth.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"

namespace ltr {
namespace {

std::vector<EncodedFrame> busySite(int protocol, int n, std::uint64_t seed) {
  SignalRandom r(seed);
  auto pick = [&](unsigned lo, unsigned hi) { return lo + static_cast<unsigned>(r.next() % (hi - lo + 1)); };
  std::vector<EncodedFrame> f;
  for (int i = 0; i < n; ++i) {
    if (protocol == 40)
      f.push_back(encodeRegular({pick(0, 1), pick(1, 20), pick(1, 20), pick(1, 252), pick(1, 20)}));
    else
      f.push_back(encodePassport({pick(0, 3), pick(1, 1791), pick(0, 127), pick(1, 65535), 0, pick(1, 1791)}));
  }
  return f;
}

struct Case {
  std::string name;
  int protocol;
  double ebN0Db;
  double voiceDb;
  double rate;
  double minShare;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ContinuousStream : public ::testing::TestWithParam<Case> {};

TEST_P(ContinuousStream, DecodesItsShareNearTheNinetyPercentPoint) {
  const Case& c = GetParam();
  const auto frames = busySite(c.protocol, 600, 11);
  Impairments imp;
  imp.ebN0Db = c.ebN0Db;
  imp.voiceDb = c.voiceDb;
  imp.seed = 5;
  AudioSynth synth(c.rate, 0.02, imp);
  std::vector<KeyedStretch> st;
  double at = 0.5;
  for (std::size_t i = 0; i < frames.size(); i += 10) {
    const std::vector<EncodedFrame> group(frames.begin() + static_cast<long>(i),
                                          frames.begin() + static_cast<long>(i + 10));
    st.push_back({at, backToBack(group, 24)});
    at += static_cast<double>(st.back().bits.size()) * synth.bitSeconds() + 1.0;
  }
  AudioChain chain;
  SoftwareSlicer slicer(c.rate, chain);
  synth.render(st, at, [&](const float* x, std::size_t n) { slicer.process(x, n); });
  slicer.finish();
  chain.close();

  std::multiset<std::uint64_t> sent;
  for (const auto& f : frames) sent.insert(f.bits);
  std::size_t decoded = 0;
  for (const DecodedFrame& d : chain.frames()) {
    auto it = sent.find(d.bits);
    if (d.frameLength == c.protocol && it != sent.end()) {
      ++decoded;
      sent.erase(it);
    }
  }
  EXPECT_GE(static_cast<double>(decoded), c.minShare * static_cast<double>(frames.size()))
      << decoded << " of " << frames.size();
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuousStream,
                         // Of 600 frames at these seeds: 534, 543 and 551 decode;
                         // with a carrier detector that closes on every weak
                         // edge in mid-stream, 531, 540 and 546; with the
                         // decisions against the levels' mid-point, 523, 531
                         // and 534; with levels that never settle and no leak
                         // taken out, 497, 504 and 499. At 5 dB, 330; with the
                         // detector closing on weak edges, 296.
                         ::testing::Values(Case{"regular7dB", 40, 7.0, -INFINITY, 48000, 0.86},
                                           Case{"regular5dB", 40, 5.0, -INFINITY, 48000, 0.52},
                                           Case{"regularVoice7dB8k", 40, 7.0, 0.0, 8000, 0.87},
                                           Case{"passport7dB5", 68, 7.5, -INFINITY, 48000, 0.875}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace ltr
