// The monitor loop on the in-memory console with a clock the test moves:
// edges of encoded bursts go through the real ring and decoder, so the
// summary's verdicts come from the framer's own state and counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/edge_ring.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "monitor/monitor_loop.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/edge_synth.h"

namespace ltr {
namespace {

class FakePlatform final : public MonitorPlatform {
 public:
  EdgeRing& ring() override { return ring_; }
  std::uint32_t milliseconds() override { return ms; }
  std::int64_t calendarSeconds() override { return 1100000000; }
  bool inputEnded() override { return ended; }
  std::string endedInput() override { return endedName; }
  std::uint64_t heardUntil() override {
    const std::uint64_t now = std::uint64_t{ms} * 1193182 / 1000;
    return heard < now ? heard : now;
  }

  std::uint32_t ms = 0;
  bool ended = false;            // fast pace
  std::string endedName;         // real pace
  std::uint64_t heard = ~0ull;   // counts the input has delivered up to

 private:
  EdgeRing ring_;
};

class LoopFixture : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }

  // A new console, platform, decoder and loop, as at program start.
  void fresh(int screenRows = 43) {
    auto c = std::make_unique<MemoryConsole>();
    screen_ = c.get();
    installConsole(std::move(c));
    screen_->setVideoRows(43);
    screen_->setWrap(false);
    loop_.reset();
    platform_ = std::make_unique<FakePlatform>();
    decoder_ = std::make_unique<Decoder>(kBurstMonitorProfile);
    loop_ = std::make_unique<MonitorLoop>(*platform_, *decoder_, DisplayColors{}, screenRows);
    decoder_->setBurstHandler([this](const CheckedBurst& b) { loop_->display().handleDisplayFrame(b); });
    loop_->drawStartScreen();
    at_ = 0;
  }

  // The bits' edges into the ring, each taken by one turn; the clock
  // stands still meanwhile.
  void send(const BitStream& bits) {
    for (const Edge& e : queue(bits)) {
      (void)e;
      loop_->turn();
    }
  }
  // The bits' edges into the ring only.
  std::vector<Edge> queue(const BitStream& bits) {
    const std::vector<Edge> edges = edgesForBits(bits, EdgeTiming{});
    for (const Edge& e : edges) platform_->ring().append(e.level, ringEdgeTime(at_ + e.at));
    at_ += edges.empty() ? 0 : edges.back().at;
    return edges;
  }
  void tick() {
    platform_->ms += MonitorLoop::kTickMs;
    loop_->turn();
  }
  // Ticks up to and through the next one that runs the summary.
  void second() {
    do tick();
    while ((platform_->ms / MonitorLoop::kTickMs) % MonitorLoop::kTicksPerSummary != 6);
  }

  std::string text(int r, int col, int width) const {
    std::string s;
    for (int c = col; c < col + width && c <= 80; ++c) s.push_back(screen_->charAt(r, c));
    return s;
  }
  std::string box(int r) const { return text(r, 61, 19); }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  MemoryConsole* screen_ = nullptr;
  std::unique_ptr<FakePlatform> platform_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<MonitorLoop> loop_;
  std::uint64_t at_ = 0;
};

using MonitorSummary = LoopFixture;

// Bursts back to back as a busy control channel sends them, cut off before
// the closing sync could show that the train has ended: the framer stays
// locked, as it does on a site that keeps sending.
BitStream train(const std::vector<EncodedFrame>& frames) {
  BitStream bits;
  appendDotting(bits, 40);
  for (const EncodedFrame& f : frames) appendFrame(bits, f);
  appendSync(bits);
  appendDotting(bits, 40);
  return bits;
}

std::vector<EncodedFrame> regularCalls(std::initializer_list<unsigned> areas) {
  std::vector<EncodedFrame> out;
  unsigned group = 30;
  for (unsigned a : areas) out.push_back(encodeRegular({a, 4, 4, group++, 7}));
  return out;
}

// Honest Multi-Net calls, one user after another (their data parity varies).
std::vector<EncodedFrame> goodMultiNet(int count) {
  std::vector<EncodedFrame> out;
  for (unsigned u = 100; static_cast<int>(out.size()) < count; ++u)
    out.push_back(encodeMultiNet({0, 104, 3, 20, 101, u, 0}));
  return out;
}

struct Verdict {
  const char* name;
  std::vector<EncodedFrame> frames;
  bool locked;  // back to back (locked framer) or each burst alone
  const char* rows[4];  // rows 9 to 12, exactly as written
};

TEST_F(MonitorSummary, VerdictsByStateAndCount) {
  const EncodedFrame passportCall = encodePassport({1, 81, 17, 1000, 0, 90});
  const EncodedFrame siteInfo = encodePassport({1, 1792, 17, (3u << 4) | (2u << 12), 1, 150});
  const char* blank = "                   ";
  const Verdict cases[] = {
      {"locked Regular, six", regularCalls({1, 1, 1, 1, 1, 1}), true,
       {"Regular LTR        ", "Area 1             ", blank, blank}},
      {"locked Regular, area bit alternates", regularCalls({1, 0, 1, 0, 1, 0}), true,
       {"LTR-Net LTR        ", "Area 0             ", blank, blank}},
      {"locked Regular, area bit in pairs", regularCalls({1, 1, 0, 0, 1, 1}), true,
       {"Regular LTR        ", "Area 1             ", blank, blank}},
      {"locked Multi-Net, three", goodMultiNet(3), true,
       {"Multinet LTR       ", blank, "Data XOR 00000000  ", "CRC  XOR 00        "}},
      {"locked Passport with site information", {passportCall, siteInfo, passportCall}, true,
       {"Passport LTR       ", "DCC  1             ", "Network 3          ", "Site  17 (0x11)    "}},
      {"single Regular burst", regularCalls({0}), false,
       {"Regular LTR Burst  ", "Area 0             ", blank, blank}},
      {"single Multi-Net bursts, two", goodMultiNet(2), false,
       {"Multinet LTR Burst ", blank, "Data XOR 00000000  ", "CRC  XOR 00        "}},
      {"single Passport burst, site unknown", {passportCall}, false,
       {"Passport LTR Burst ", "DCC  1             ", blank, blank}},
  };
  for (const Verdict& v : cases) {
    SCOPED_TRACE(v.name);
    fresh();
    send(v.locked ? train(v.frames) : isolated(v.frames));
    ASSERT_EQ(decoder_->recentGoodFrames(), v.frames.size());
    ASSERT_EQ(decoder_->frameState() != 0, v.locked);
    second();
    for (int r = 0; r < 4; ++r) EXPECT_EQ(box(9 + r), v.rows[r]) << "row " << 9 + r;
    EXPECT_EQ(box(14), blank);
    EXPECT_EQ(loop_->display().summary.summaryHold, 2);
    EXPECT_EQ(decoder_->recentGoodFrames(), 0u);
  }
}

TEST_F(MonitorSummary, TooFewFramesNameNothing) {
  struct Case {
    const char* name;
    std::vector<EncodedFrame> frames;
    bool locked;
  };
  const Case cases[] = {
      {"locked Regular, five", regularCalls({1, 1, 1, 1, 1}), true},
      {"locked Multi-Net, two", goodMultiNet(2), true},
      {"single Regular bursts, three", regularCalls({1, 1, 1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    send(c.locked ? train(c.frames) : isolated(c.frames));
    ASSERT_EQ(decoder_->recentGoodFrames(), c.frames.size());
    second();
    EXPECT_EQ(trimmed(box(9)), "");
  }
}

TEST_F(MonitorSummary, ExpiresTwoSecondsAfterTheLastVerdictAndHunts) {
  send(train({encodePassport({1, 81, 17, 1000, 0, 90}),
                   encodePassport({1, 1792, 17, (3u << 4) | (2u << 12), 1, 150}),
                   encodePassport({1, 82, 17, 1001, 0, 90})}));
  ASSERT_EQ(decoder_->frameState(), 3);
  second();
  ASSERT_EQ(trimmed(box(9)), "Passport LTR");
  second();  // a second without frames: still shown
  EXPECT_EQ(trimmed(box(12)), "Site  17 (0x11)");
  EXPECT_EQ(decoder_->frameState(), 3);
  second();
  for (int r : {9, 10, 11, 12, 14}) EXPECT_EQ(trimmed(box(r)), "") << r;
  const SiteSummary& s = loop_->display().summary;
  EXPECT_EQ(decoder_->frameState(), 0);
  EXPECT_EQ(s.summaryHold, 0);
  EXPECT_EQ(s.bandIndex, -1);
  EXPECT_EQ(s.shownSite, -1);
  EXPECT_EQ(s.shownNetwork, -1);
}

// A turn that comes late (a slow turn, or a fast-pace clock that jumps to
// the next edge) runs every tick it passed: the same box, rows and framer
// state as a turn in every tick. Jumps of 3 s, and of an hour (no more than
// a few seconds' worth of ticks are run; after that nothing differs).
TEST_F(MonitorSummary, ALateTurnRunsEveryTickTheClockPassed) {
  for (const std::uint32_t jumpMs : {3003u, 3600000u}) {
    SCOPED_TRACE(jumpMs);
    fresh();
    send(train({encodePassport({1, 81, 17, 1000, 0, 90}),
                encodePassport({1, 1792, 17, (3u << 4) | (2u << 12), 1, 150}),
                encodePassport({1, 82, 17, 1001, 0, 90})}));
    second();
    ASSERT_EQ(trimmed(box(9)), "Passport LTR");
    BurstDisplay& d = loop_->display();
    d.showCallRow(7, 1, 7, 41, 12, 0.0);
    ASSERT_NE(d.rows.rowAge[7], 0);
    platform_->ms += jumpMs;
    loop_->turn();
    for (int r : {9, 10, 11, 12, 14}) EXPECT_EQ(trimmed(box(r)), "") << r;
    EXPECT_EQ(decoder_->frameState(), 0);
    EXPECT_EQ(d.summary.summaryHold, 0);
    EXPECT_EQ(d.rows.rowAge[7], 0);
    EXPECT_EQ(text(9, 1, 50), std::string(50, ' '));
  }
}

TEST_F(MonitorSummary, ALateTurnAgesOncePerTickPassed) {
  BurstDisplay& d = loop_->display();
  d.showCallRow(7, 1, 7, 41, 12, 0.0);
  const int age = d.rows.rowAge[7];
  ASSERT_GT(age, 4);
  platform_->ms += 4 * MonitorLoop::kTickMs;
  loop_->turn();
  EXPECT_EQ(d.rows.rowAge[7], age - 4);
}

using MonitorAgeing = LoopFixture;

TEST_F(MonitorAgeing, RowDrawnWithTwoActiveStaysTenTicks) {
  BurstDisplay& d = loop_->display();
  d.showCallRow(3, 1, 3, 40, -1, 0.0);
  d.showFreeRow(4, 0.0);
  tick();
  ASSERT_EQ(d.rows.activeRows, 2);
  d.showCallRow(7, 1, 7, 41, 12, 0.0);
  ASSERT_EQ(d.rows.rowAge[7], 10);
  for (int t = 1; t < 10; ++t) {
    tick();
    ASSERT_EQ(trimmed(text(9, 1, 50)), "    7: 1-7-41  RID:12") << "tick " << t;
  }
  tick();
  EXPECT_EQ(text(9, 1, 50), std::string(50, ' '));
  EXPECT_EQ(screen_->colorAt(9, 1), DisplayColors{}.normal);
  EXPECT_EQ(d.rows.rowShown[7], RowTable::kShownNothing);
  EXPECT_EQ(d.rows.rowRid[7], -1);
  EXPECT_EQ(d.rows.rowAge[7], 0);
  EXPECT_EQ(d.rows.activeRows, 1);  // counted before it reached 0
}

TEST_F(MonitorAgeing, RowWithoutAgeIsNeverBlanked) {
  BurstDisplay& d = loop_->display();
  d.showCallRow(5, 1, 5, 40, -1, 0.0);
  d.showFreeRow(0, 0.0);  // free channel 0 stops every row's ageing
  for (int t = 0; t < 20; ++t) tick();
  EXPECT_EQ(trimmed(text(7, 1, 50)), "    5: 1-5-40");
  EXPECT_EQ(d.rows.activeRows, 0);
}

TEST_F(MonitorAgeing, ShortScreenSecondColumnLeavesNothingBehind) {
  fresh(25);  // slots 22 and up go to a second column, slot 25 at row 6
  BurstDisplay& d = loop_->display();
  d.showCallRow(25, 1, 5, 40, -1, 0.0);
  ASSERT_EQ(trimmed(text(6, 30, 50)), "   25: 1-5-40");
  d.showFreeRow(25, 0.0);
  EXPECT_EQ(trimmed(text(6, 30, 50)), "   25: Free");
  d.showCallRow(25, 1, 5, 41, -1, 0.0);
  for (int t = 0; t < 8; ++t) tick();
  EXPECT_EQ(trimmed(text(6, 1, 80)), "");
}

using MonitorEndOfInput = LoopFixture;

// A real-pace recording that has ended leaves the site as it last was on
// screen, with the reason on the bottom row, until the user leaves.
TEST_F(MonitorEndOfInput, HoldsTheScreenAndSaysSoOnTheBottomRow) {
  send(train(regularCalls({1, 1, 1, 1, 1, 1, 1})));
  second();
  ASSERT_EQ(trimmed(box(9)), "Regular LTR");
  queue(train(regularCalls({1})));  // still waiting in the ring
  platform_->endedName = "audio:regular.flac";
  loop_->turn();
  EXPECT_FALSE(loop_->heldAtEnd()) << "not before the ring is drained";
  for (int t = 0; t < 1000 && !loop_->heldAtEnd(); ++t) loop_->turn();
  ASSERT_TRUE(loop_->heldAtEnd());
  const std::string row = text(6, 1, 50);
  ASSERT_EQ(row.rfind("    4: 1-4-", 0), 0u) << row;
  EXPECT_EQ(trimmed(text(43, 1, 80)), "audio:regular.flac: end of input.  Space or Esc to leave");
  EXPECT_EQ(screen_->colorAt(43, 1), DisplayColors{}.active);
  for (int s = 0; s < 5; ++s) second();  // rows would fade and the box expire by now
  EXPECT_EQ(text(6, 1, 50), row);
  EXPECT_EQ(trimmed(box(9)), "Regular LTR");
  EXPECT_EQ(trimmed(box(10)), "Area 1");
  screen_->pushKey(' ');
  loop_->turn();
  EXPECT_TRUE(loop_->exitRequested());
}

// A recording that ends on a transmission's last frame: the frame is
// decided once the line is known to have been still long enough (an input
// that delivers in blocks may lag the clock), and only then is the screen
// held.
TEST_F(MonitorEndOfInput, TheLastFrameIsDecidedBeforeTheScreenIsHeld) {
  BitStream bits;
  appendDotting(bits, 40);
  for (const EncodedFrame& f : regularCalls({1, 1, 1, 1})) appendFrame(bits, f);
  send(bits);
  const std::uint64_t end = at_;
  const std::uint64_t before = loop_->display().tally.decoded[0];
  ASSERT_EQ(before, 3u);
  platform_->endedName = "edges:site.edges";
  platform_->ms = static_cast<std::uint32_t>(end * 1000 / 1193182 + 100);
  platform_->heard = end + 1000;  // not yet long enough
  for (int t = 0; t < 5; ++t) loop_->turn();
  EXPECT_EQ(loop_->display().tally.decoded[0], before);
  EXPECT_FALSE(loop_->heldAtEnd()) << "the last frame is still to be decided";
  platform_->heard = ~0ull;
  for (int t = 0; t < 5 && !loop_->heldAtEnd(); ++t) loop_->turn();
  EXPECT_EQ(loop_->display().tally.decoded[0], before + 1);
  EXPECT_TRUE(loop_->heldAtEnd());
}

using MonitorKeys = LoopFixture;

TEST_F(MonitorKeys, OtherKeyHuntsAndDropsWaitingSamplesSpaceAndEscEnd) {
  send(train(regularCalls({1, 1, 1})));
  ASSERT_EQ(decoder_->frameState(), 1);
  const std::uint32_t goodBefore = decoder_->recentGoodFrames();
  const std::size_t waiting = queue(train(regularCalls({1, 1, 1}))).size();
  for (int key : {int{'x'}, 0, 75}) {  // a letter, then both halves of an extended key
    screen_->pushKey(key);
    loop_->turn();
    EXPECT_FALSE(loop_->exitRequested());
    EXPECT_EQ(decoder_->frameState(), 0);
  }
  // The waiting bursts were thrown away, not decoded.
  for (std::size_t i = 0; i < waiting; ++i) loop_->turn();
  EXPECT_EQ(decoder_->recentGoodFrames(), goodBefore);
  EXPECT_EQ(trimmed(text(1, 1, 40)), "Quorvex  10-Nov-2004  Beta Version");  // not cleared
  for (int key : {32, 27}) {
    fresh();
    screen_->pushKey(key);
    loop_->turn();
    EXPECT_TRUE(loop_->exitRequested()) << key;
  }
}

class MonitorRun : public LoopFixture {
 protected:
  void SetUp() override {
    LoopFixture::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("monitor-run-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    logName_ = (dir_ / "quorvex.txt").string();
  }
  void TearDown() override {
    loop_->monitorShutdownHook();
    std::filesystem::remove_all(dir_);
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string logName_;
};

constexpr const char* kStartMessage =
    "Quorvex 297\r\nIf program just sits here press any key to exit...\r\n"
    "and check settings / read vostrel/malverin docs\n";

TEST_F(MonitorRun, KeyBeforeThreeEdgesIsNoDataAndStaysUnread) {
  platform_->ring().append(true, ringEdgeTime(4005));
  platform_->ring().append(false, ringEdgeTime(8010));
  screen_->pushKey('q');
  ::testing::internal::CaptureStdout();
  const MonitorExit e = loop_->run(logName_.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(e, MonitorExit::noData);
  EXPECT_EQ(out, std::string(kStartMessage) + "HEY - no data seems to be coming in over your interface.\n\n");
  EXPECT_TRUE(keyAvailable());
  EXPECT_EQ(readKey(), 'q');
}

TEST_F(MonitorRun, KeyWithDataIsReadByTheFirstTurn) {
  for (std::uint64_t i = 1; i <= 3; ++i) platform_->ring().append(i % 2 != 0, ringEdgeTime(i * 4005));
  screen_->pushKey(27);
  ::testing::internal::CaptureStdout();
  const MonitorExit e = loop_->run(logName_.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(e, MonitorExit::quit);
  EXPECT_EQ(out, std::string(kStartMessage) + "Interface seems to work properly...\n\n");
  EXPECT_FALSE(keyAvailable());
  EXPECT_EQ(text(4, 61, 19), "Exit: Space or Esc ");
  EXPECT_EQ(screen_->colorAt(4, 61), DisplayColors{}.quiet);
  EXPECT_EQ(screen_->colorAt(1, 1), DisplayColors{}.quiet);
}

TEST_F(MonitorRun, LogIsReplacedAndClosedByTheShutdownHook) {
  std::ofstream(logName_) << "old contents\n";
  const EncodedFrame f = encodeRegular({1, 4, 4, 33, 7});
  for (const Edge& e : edgesForBits(train({f, f}), EdgeTiming{}))
    platform_->ring().append(e.level, ringEdgeTime(e.at));
  platform_->ended = true;  // the loop ends once the ring is drained
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loop_->run(logName_.c_str()), MonitorExit::quit);
  ::testing::internal::GetCapturedStdout();
  loop_->monitorShutdownHook();
  const std::string log = slurp(logName_);
  EXPECT_EQ(log.rfind("========================\nTue Nov  9 ", 0), 0u) << log;
  EXPECT_NE(log.find("Area:1  Ch  7 Free  Ch  4 Active -> User: 1-4-33\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("old contents"), std::string::npos);
  // One generation kept, by the backup rule of the site files.
  EXPECT_EQ(slurp((dir_ / "quorvex.bak").string()), "old contents\n");
}

TEST_F(MonitorRun, FarewellSaysTimeBurstsByProtocolAndTheLogsFullPath) {
  std::ofstream(logName_) << "old contents\n";
  const EncodedFrame f = encodeRegular({1, 4, 4, 33, 7});
  EncodedFrame bad = f;
  bad.bits ^= 1;  // its checksum no longer holds
  BitStream bits = train({f, bad, f});
  appendFrame(bits, encodePassport({1, 81, 17, 1000, 0, 90}));
  appendSync(bits);
  appendDotting(bits, 40);
  for (const Edge& e : edgesForBits(bits, EdgeTiming{})) platform_->ring().append(e.level, ringEdgeTime(e.at));
  platform_->ended = true;
  platform_->ms = 1000;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(loop_->run(logName_.c_str()), MonitorExit::quit);
  platform_->ms = 1000 + 3723 * 1000;  // 1 h 2 min 3 s later
  loop_->turn();
  ::testing::internal::GetCapturedStdout();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  loop_->printFarewell(out);
  std::rewind(out);
  char buf[512] = {};
  const std::string said(buf, std::fread(buf, 1, sizeof buf - 1, out));
  std::fclose(out);
  const std::string full = std::filesystem::canonical(logName_).string();
  EXPECT_EQ(said,
            "Ran 1:02:03. Bursts decoded (rejected) by protocol:\n"
            "  Regular LTR 2 (1), Multi-Net 0 (0), Passport 1 (0)\n"
            "Log written to " + full + "\nThe previous log is now " +
                (std::filesystem::path(full).parent_path() / "quorvex.bak").string() + "\n");
}

TEST_F(MonitorRun, NoFarewellWithoutTheMainLoop) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  platform_->ended = true;  // before three edges came
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(loop_->run(logName_.c_str()), MonitorExit::noData);
  ::testing::internal::GetCapturedStdout();
  loop_->printFarewell(out);
  EXPECT_EQ(std::ftell(out), 0L);
  std::fclose(out);
}

TEST_F(MonitorRun, LogThatCannotBeOpenedNamesItAndItsReason) {
  ::testing::internal::CaptureStderr();
  const std::string missing = (dir_ / "no-such-dir" / "quorvex.txt").string();
  EXPECT_EQ(loop_->run(missing.c_str()), MonitorExit::logFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), missing + ": No such file or directory\n");
}

}  // namespace
}  // namespace ltr
