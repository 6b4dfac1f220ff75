// A tracker in a folder of its own: the settings a site model takes, a
// receiver that makes a tune command from every frequency, the tracker's
// decoder and the site tracker on it, and bursts checked by the real
// checkers from encoded frames.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "config/run_options.h"
#include "decode/decoder.h"
#include "scanner/scanner.h"
#include "test_support.h"
#include "tools/encode/frame_encoder.h"
#include "tracker/freq_plan.h"
#include "tracker/site_tracker.h"
#include "tracker/tracker_switches.h"
#include "tracker/trunk_sys.h"

namespace ltr::testing {

// Tunes by text: "F" and the frequency, for every channel that has one.
class TextScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning& a) override {
    a.clearTuneCommand();
    if (std::strchr(a.frequencyText, '.') == nullptr) return;
    std::snprintf(reinterpret_cast<char*>(a.tuneCommand), sizeof a.tuneCommand, "F%s", a.frequencyText + 3);
  }
  // A receiver stands behind it, whatever the port.
  bool attached() const override { return true; }
};

// "Site\nPLAN=8\n" and n channels 1..n with their plan '8' frequencies
// (three blank usage flags before each).
inline std::string systemFileWithChannels(int n, const std::string& title = "Site") {
  std::string text = title + "\nPLAN=8\n";
  for (int lcn = 1; lcn <= n; ++lcn) {
    char line[32];
    std::snprintf(line, sizeof line, "   %.4f,%x\n", 850.9875 + 0.025 * lcn, lcn);
    text += line;
  }
  return text;
}

class SiteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    screen = &freshScreen();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(dir_.file("")));
    clock.nowSeconds = 1600000000u;
    clock.nowTicks = 1000;
  }
  void TearDown() override {
    tracker.reset();
    std::filesystem::current_path(old_);
  }

  // The tracker with its placeholder model.
  SiteTracker& startTracker() {
    tracker = std::make_unique<SiteTracker>(settings, &scanner, decoder);
    tracker->start();
    return *tracker;
  }
  TrunkSys& sys() { return *tracker->currentSystem(); }
  // The lcn of the channel the receiver is tuned to, 0 when parked.
  int tunedLcn() {
    const frequencyAssignment* a = sys().tunedChannel();
    return a != nullptr ? a->lcn : 0;
  }

  // A frame as the tracker's decoder checks it, with the framer's state given.
  const CheckedBurst& checked(const EncodedFrame& f, int frameState) {
    burst_ = decoder.checkFrame(f.frameWord(), frameLengthOf(f.format));
    burst_.burst.frameState = frameState;
    return burst_;
  }
  void regular(unsigned area, unsigned channel, unsigned home, unsigned group, unsigned free,
               int times = 1) {
    for (int i = 0; i < times; ++i)
      tracker->handleTrackerFrame(checked(encodeRegular({area, channel, home, group, free}), 1));
  }
  void passport(const PassportFields& f, int frameState = 3, int times = 1) {
    for (int i = 0; i < times; ++i) tracker->handleTrackerFrame(checked(encodePassport(f), frameState));
  }
  // Multi-Net with the system's XORs already learned by the decoder.
  void multiNet(const MultiNetFields& f, int times = 1) {
    for (int i = 0; i < times; ++i)
      tracker->handleTrackerFrame(checked(encodeMultiNet(f, scrambling), 2));
  }
  void learnMultiNet(MultiNetScrambling s) {
    scrambling = s;
    decoder.learning().crcXor = s.crcXor;
    decoder.learning().dataXor = repeatedByte(s.dataXorByte);
  }
  // One tick later, then the model's periodic update.
  void tick(int ticks = 1) {
    clock.nowTicks += static_cast<std::uint32_t>(ticks);
    sys().update();
  }

  ScratchDir dir_;
  std::filesystem::path old_;
  MemoryConsole* screen = nullptr;
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  TrackerClock clock;
  TextScanner scanner;
  TrunkSysSettings settings{options,        switches,          plan,  clock,
                            ScreenColors{}, NewIdPriorities{}, false, nullptr};
  Decoder decoder{kTrackerProfile};
  MultiNetScrambling scrambling;
  std::unique_ptr<SiteTracker> tracker;

 private:
  CheckedBurst burst_;
};

}  // namespace ltr::testing
