// The tracker's main loop pass on a ring, a clock and parts of the test's
// own: when the update, the housekeeping, the lock indicator and the key
// run, and what each pass leaves on the screen.
#include "tracker/tracker_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/edge_ring.h"
#include "config/run_options.h"
#include "decode/decoder.h"
#include "scanner/scanner.h"
#include "tests/tracker/test_support.h"
#include "tracker/menu_line.h"
#include "tracker/freq_plan.h"

namespace ltr {
namespace {

using testing::screenRow;

class SilentScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning&) override {}
};

class ClockedPlatform final : public TrackerPlatform {
 public:
  EdgeRing& ring() override { return *ring_; }
  std::uint64_t milliseconds() override { return ms; }
  std::int64_t calendarSeconds() override { return seconds; }
  bool inputEnded() override { return ended; }
  void setReader(const std::uint32_t* readIndex) override { readers.push_back(readIndex); }
  std::string endedInput() override { return endedName; }
  unsigned writeFailureCount() override { return static_cast<unsigned>(failures.size()); }
  std::string newestWriteFailure() override { return failures.empty() ? std::string() : failures.back(); }

  std::unique_ptr<EdgeRing> ring_ = std::make_unique<EdgeRing>();
  std::string endedName;
  std::vector<std::string> failures;
  std::uint64_t ms = 0;
  std::int64_t seconds = 1600000000;
  bool ended = false;
  std::vector<const std::uint32_t*> readers;
};

class RecordingParts final : public TrackerParts {
 public:
  TrunkSys* currentSystem() override { return system; }
  void followCalls(TrunkSys& s) override {
    updateTicks.push_back(clock->nowTicks);
    if (runUpdate) s.update();
  }
  void updateStatusLine() override { ++statusLines; }
  void readKeyAndDispatch() override {
    keys.push_back(readKey());
    if (keys.back() == quitKey) exitCode = 0;
    setTextPosition(42, 33);  // a menu leaves the cursor in its field
  }
  int exitRequested() const override { return exitCode; }

  TrunkSys* system = nullptr;
  const TrackerClock* clock = nullptr;
  std::vector<std::uint32_t> updateTicks;
  std::vector<int> keys;
  int statusLines = 0;
  int exitCode = -1;
  int quitKey = -1;
  bool runUpdate = false;
};

class TrackerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_ = &testing::freshScreen();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(dir_.file("")));
    parts_.clock = &clock_;
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  void openSystem() {
    system_ = std::make_unique<TrunkSys>(0x1234, &scanner_, "LTR", settings_);
    parts_.system = system_.get();
  }
  void passAt(std::uint64_t ms) {
    platform_.ms = ms;
    loop_.pass();
  }

  testing::ScratchDir dir_;
  std::filesystem::path old_;
  MemoryConsole* screen_ = nullptr;
  ClockedPlatform platform_;
  Decoder decoder_{kTrackerProfile};
  RecordingParts parts_;
  TrackerClock clock_;
  TrackerSwitches switches_;
  RunOptions options_;
  FreqPlan plan_;
  SilentScanner scanner_;
  TrunkSysSettings settings_{options_, switches_, plan_, clock_, ScreenColors{}, NewIdPriorities{}, false, nullptr};
  std::unique_ptr<TrunkSys> system_;
  TrackerLoop loop_{platform_, decoder_, parts_, clock_, switches_, ScreenColors{}};
};

constexpr std::uint64_t kTick = TrackerLoop::kTickMs;

TEST_F(TrackerLoopTest, UpdateRunsOnEveryPassOfEachSixteenthTickButNotTheStartTick) {
  openSystem();
  platform_.ms = 16 * kTick;  // the loop starts inside an update tick
  loop_.begin();
  passAt(16 * kTick);
  passAt(16 * kTick + 100);
  for (std::uint64_t t = 17; t < 32; ++t) passAt(t * kTick);
  passAt(32 * kTick);
  passAt(32 * kTick + 50);
  passAt(33 * kTick);
  passAt(48 * kTick + 142);
  EXPECT_EQ(parts_.updateTicks, (std::vector<std::uint32_t>{32, 32, 48}));
}

// A pass that comes late (a slow pass) after an update tick it did not land
// in runs that update then, once: never left out, at most a tick late.
TEST_F(TrackerLoopTest, AnUpdateTickNoPassLandedInRunsAtTheNextPass) {
  openSystem();
  platform_.ms = 3 * kTick;
  loop_.begin();
  passAt(15 * kTick);
  passAt(17 * kTick);  // tick 16 passed unseen
  passAt(18 * kTick);
  passAt(50 * kTick);  // 32 and 48 passed unseen: one update, late
  passAt(51 * kTick);
  EXPECT_EQ(parts_.updateTicks, (std::vector<std::uint32_t>{17, 50}));
}

// Fast following updates in the tick a hang time ends (here 0 + 14 + 1),
// once: that update ends the call. By default, only every 16th tick.
TEST_F(TrackerLoopTest, FastFollowingAlsoUpdatesInTheTickACallsHangTimeEnds) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast following" : "by default");
    openSystem();
    system_->addChannel(3, 1, -1);
    frequencyAssignment* c = system_->addChannel(3, 1, -1);
    ASSERT_NE(c, nullptr);
    c->state = kChannelHang;
    c->lastActivityTick = 0;
    c->hit = 0;
    switches_.fastFollow = fast ? 1 : 0;
    parts_.runUpdate = true;
    parts_.updateTicks.clear();
    platform_.ms = 0;
    loop_.begin();
    for (std::uint64_t t = 1; t <= 40; ++t) passAt(t * kTick);
    EXPECT_EQ(parts_.updateTicks, fast ? (std::vector<std::uint32_t>{15, 16, 32}) : (std::vector<std::uint32_t>{16, 32}));
    EXPECT_EQ(c->state, kChannelIdle);
    system_->discardChanges();
  }
}

TEST_F(TrackerLoopTest, NoUpdateWithoutASystem) {
  loop_.begin();
  passAt(16 * kTick);
  EXPECT_TRUE(parts_.updateTicks.empty());
  EXPECT_EQ(parts_.statusLines, 1);  // the housekeeping runs without one
}

TEST_F(TrackerLoopTest, HousekeepingOnTheFirstPassThenEveryFiveSecondsWhateverThePassRate) {
  openSystem();
  loop_.begin();
  system_->channelTable().lcnSightings[7] = 1;
  std::snprintf(system_->bankLetters, sizeof system_->bankLetters, "5A?5?5?5");
  passAt(1);
  EXPECT_EQ(parts_.statusLines, 1);
  EXPECT_EQ(system_->channelTable().lcnSightings[7], 0);
  EXPECT_EQ(screenRow(2, 19, 26), "5A?5?5?5");

  system_->channelTable().lcnSightings[7] = 2;
  for (int i = 0; i < 70000; ++i) loop_.pass();  // past a wrap of the pass counter
  platform_.seconds += 4;
  loop_.pass();
  EXPECT_EQ(parts_.statusLines, 1);
  EXPECT_EQ(system_->channelTable().lcnSightings[7], 2);
  platform_.seconds += 1;
  loop_.pass();
  EXPECT_EQ(parts_.statusLines, 2);
  EXPECT_EQ(system_->channelTable().lcnSightings[7], 0);
}

TEST_F(TrackerLoopTest, LockIndicatorFollowsTheFramerEveryEighthPassOnlyWhenOn) {
  loop_.begin();
  for (int i = 0; i < 16; ++i) loop_.pass();
  EXPECT_EQ(screenRow(1, 51, 52), "  ");

  switches_.frameIndicator = 1;
  switches_.lockIndicator = 1;  // as switching the indicator on leaves it
  for (int i = 0; i < 7; ++i) loop_.pass();
  EXPECT_EQ(screenRow(1, 52, 52), " ");
  loop_.pass();  // the 24th pass: hunting shows "_"
  EXPECT_EQ(loop_.passCount() % 8, 0);
  EXPECT_EQ(screenRow(1, 52, 52), "_");
  EXPECT_EQ(switches_.lockIndicator, 0);
}

TEST_F(TrackerLoopTest, OneKeyAPassAndTheCursorPutBackOnEveryPass) {
  loop_.begin();
  screen_->pushKey('t');
  screen_->pushKey('4');
  loop_.pass();
  EXPECT_EQ(parts_.keys, (std::vector<int>{'t'}));
  setTextPosition(10, 10);  // drawing elsewhere between passes
  loop_.pass();
  EXPECT_EQ(parts_.keys, (std::vector<int>{'t', '4'}));
  setTextPosition(3, 3);
  loop_.pass();
  const TextPosition at = getTextPosition();
  EXPECT_EQ(at.row, 42);
  EXPECT_EQ(at.col, 33);
}

TEST_F(TrackerLoopTest, EdgesBeforeTheLoopAreDroppedAndTheRunEndsWithTheInput) {
  for (std::uint32_t i = 0; i < 100; ++i) platform_.ring_->append((i & 1) != 0, 1000000 - i * 4000);
  loop_.begin();
  EXPECT_TRUE(platform_.ring_->empty(loop_.readIndex()));
  for (std::uint32_t i = 0; i < 10; ++i) platform_.ring_->append((i & 1) != 0, 500000 - i * 4000);
  platform_.ended = true;
  EXPECT_EQ(loop_.run(), TrackerExit::inputEnded);
  EXPECT_EQ(loop_.readIndex(), 10u);
  // The platform's wait knew where the loop read while it ran.
  ASSERT_EQ(platform_.readers.size(), 2u);
  EXPECT_NE(platform_.readers[0], nullptr);
  EXPECT_EQ(platform_.readers[1], nullptr);

  parts_.exitCode = 0;
  platform_.ended = false;
  EXPECT_EQ(loop_.run(), TrackerExit::quit);
}

TEST_F(TrackerLoopTest, ARealPaceInputThatEndsIsSaidOnceAndTheKeysStillWork) {
  loop_.begin();
  loop_.pass();
  EXPECT_EQ(screenRow(43), std::string(80, ' '));

  for (std::uint32_t i = 0; i < 500; ++i) platform_.ring_->append((i & 1) != 0, 5000 + (i % 7) * 1335);
  platform_.endedName = "edges:short.edges";
  loop_.pass();
  EXPECT_TRUE(platform_.ring_->empty(loop_.readIndex()));
  EXPECT_EQ(screenRow(43), "edges:short.edges: end of input.  q then q to leave" + std::string(29, ' '));

  // Said once: a menu's message that replaces it stays.
  writeAt(43, 1, 7, "Scan Threshold set.");
  screen_->pushKey('t');
  parts_.quitKey = 'q';
  screen_->pushKey('q');
  EXPECT_EQ(loop_.run(), TrackerExit::quit);
  EXPECT_EQ(parts_.keys, (std::vector<int>{'t', 'q'}));
  EXPECT_EQ(screenRow(43, 1, 19), "Scan Threshold set.");
}

TEST_F(TrackerLoopTest, TheNewestWriteFailureIsShownOnTheMessageRowAndTheCursorGoesBack) {
  loop_.begin();
  screen_->pushKey('t');
  loop_.pass();
  EXPECT_EQ(screenRow(43), std::string(80, ' '));

  platform_.failures.push_back("trace.txt: No space left on device");
  loop_.pass();
  EXPECT_EQ(screenRow(43, 1, 35), "trace.txt: No space left on device ");
  const TextPosition at = getTextPosition();
  EXPECT_EQ(at.row, 42);
  EXPECT_EQ(at.col, 33);

  writeAt(43, 1, 7, "Site saved");
  loop_.pass();  // nothing new: not drawn again
  EXPECT_EQ(screenRow(43, 1, 11), "Site saved ");

  platform_.failures.push_back("edges.out: Input/output error");
  loop_.pass();
  EXPECT_EQ(screenRow(43), "edges.out: Input/output error" + std::string(51, ' '));
}

}  // namespace
}  // namespace ltr
