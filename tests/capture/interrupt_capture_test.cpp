#include <gtest/gtest.h>

#include "capture/edge_ring.h"
#include "capture/interrupt_capture.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {


// Sets the slicer up on `port` from the given settings; the created
// comport is dropped again at the end of the test.
class SlicerSetUp : public ::testing::Test {
 protected:
  void TearDown() override {
    SlicerCapture& s = slicerCapture();
    if (s.slicerPort && s.slicerPort->portNumber) {
      s.slicerPort->setInterruptEnable(0);
      s.slicerPort->setIrqEnabled(0);
      s.slicerPort->restoreVector();
    }
    if (s.ownsPort) delete s.slicerPort;
    s.slicerPort = nullptr;
    s.ownsPort = false;
    ioSpace().setCountSource(nullptr);
  }
  void setUp(const char* pin, const char* port, const char* mode, comport* scanner = nullptr) {
    setUpSlicer(scanner, test::slicerSettings(pin, port, mode));
  }
};

TEST_F(SlicerSetUp, SettingsTable) {
  struct Row {
    const char *pin, *port, *mode;
    std::uint8_t mask;
    const char *pinText, *portText, *modeText;
    int invert, portNumber;
  };
  const Row rows[] = {
      {nullptr, nullptr, nullptr, 0x10, "WantCTS", "COM1", "FALSE", 0, 1},
      {"dsr", "com2:9600", "invert", 0x20, "wantDSR", "COM2", "INVERT", 1, 2},
      {"DCD", "COM4", "NORMAL", 0x80, "wantDCD", "COM4", "NORMAL", 0, 4},
      {"CTS", "COM3", "yes", 0x10, "wantCTS", "COM3", "FALSE", 0, 3},
      {"RI", "", "", 0x10, "WantCTS", "COM1", "FALSE", 0, 1},
      {"", "LPT1", "Normal", 0x10, "WantCTS", "None", "NORMAL", 0, 0},
  };
  for (const Row& r : rows) {
    setUp(r.pin, r.port, r.mode);
    const SlicerCapture& s = slicerCapture();
    EXPECT_EQ(s.slicerPinMask.load(), r.mask) << r.pin;
    EXPECT_EQ(s.slicerPinText, r.pinText);
    EXPECT_EQ(s.slicerPortEnv, r.portText);
    EXPECT_EQ(s.slicerModeEnv, r.modeText);
    EXPECT_EQ(s.slicerInvert, r.invert);
    ASSERT_NE(s.slicerPort, nullptr);
    EXPECT_EQ(s.slicerPort->portNumber, r.portNumber);
    TearDown();
  }
}

TEST_F(SlicerSetUp, UnknownPortHooksNothing) {
  setVector(0x0B, nullptr);
  setVector(0x0C, nullptr);
  const std::uint8_t pic = inPort(0x21);
  setUp("CTS", "LPT1", nullptr);
  EXPECT_EQ(getVector(0x0B), nullptr);
  EXPECT_EQ(getVector(0x0C), nullptr);
  EXPECT_EQ(inPort(0x21), pic);
}

TEST_F(SlicerSetUp, SharedWithScannerPort) {
  test::attachRecording(2);
  comport scanner(2);
  setUp("CTS", "COM2", nullptr, &scanner);
  const SlicerCapture& s = slicerCapture();
  EXPECT_EQ(s.slicerPort, &scanner);
  EXPECT_FALSE(s.ownsPort);
  const std::uint8_t mcr = inPort(0x2F8 + 4);
  EXPECT_EQ(mcr & 0x01, 0) << "DTR off";
  EXPECT_EQ(mcr & 0x02, 0x02) << "RTS on";
  EXPECT_EQ(mcr & 0x08, 0x08) << "OUT2 on";
  EXPECT_EQ(inPort(0x2F8 + 1), 0x08) << "modem-status interrupt only";
  EXPECT_EQ(inPort(0x21) & 0x08, 0);
  EXPECT_EQ(getVector(0x0B), &slicerInterrupt);
  TearDown();  // while the scanner's object still lives
}

// Delivers a change of the modem inputs of COM2 at `counts`.
void change(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts) {
  ioSpace().uart(2).modemInputs(mask, bits, counts);
}

TEST_F(SlicerSetUp, EdgesBecomeSamplesWithExactIntervals) {
  test::attachRecording(2);
  setUp("CTS", "COM2", nullptr);
  EdgeRing& ring = edgeRing();
  std::uint32_t r = ring.edgesSoFar();
  change(kMsrCts, 0, 1000);  // the ring's pin already reads 0? then nothing
  change(kMsrCts, kMsrCts, 5000);
  ring.discardPending(r);
  change(kMsrCts, 0, 9000);          // 4000 counts later
  change(kMsrCts, kMsrCts, 10335);   // 1335
  change(kMsrCts, 0, 65530);
  change(kMsrCts, kMsrCts, 65540);   // across a BIOS tick boundary
  change(kMsrCts, 0, (1ull << 32) + 100);  // edgeTime wraps: still the true distance
  const std::uint32_t want[][2] = {{0, 4000}, {1, 1335}, {0, 55195}, {1, 10}, {0, 4294901856u}};
  for (const auto& w : want) {
    ASSERT_FALSE(ring.empty(r));
    const EdgeSample s = ring.take(r);
    EXPECT_EQ(edgeLevel(s), w[0] != 0);
    EXPECT_EQ(edgeInterval(s), w[1] & kEdgeIntervalMask);
  }
  EXPECT_TRUE(ring.empty(r));
}

TEST_F(SlicerSetUp, OtherInputRecordsNoSampleButIsSeen) {
  test::attachRecording(2);
  setUp("DSR", "COM2", nullptr);
  EdgeRing& ring = edgeRing();
  change(kMsrInputs, 0, 100);
  ring.clearStatusSeen();
  const std::uint32_t before = ring.edgesSoFar();
  change(kMsrDcd, kMsrDcd, 200);
  EXPECT_EQ(ring.edgesSoFar(), before);
  EXPECT_NE(ring.statusSeenSet() & kMsrDcd, 0);
  EXPECT_NE(ring.statusSeenClear() & kMsrDsr, 0);
  EXPECT_EQ(ring.statusSeenSet() & kMsrDsr, 0);
  change(kMsrDsr, kMsrDsr, 300);
  EXPECT_NE(ring.edgesSoFar(), before);
}

TEST_F(SlicerSetUp, InterruptHeldOffWhileMaskedOrOut2Off) {
  test::attachRecording(2);
  setUp("CTS", "COM2", nullptr);
  EdgeRing& ring = edgeRing();
  const std::uint32_t before = ring.edgesSoFar();
  outPort(0x21, static_cast<std::uint8_t>(inPort(0x21) | 0x08));
  change(kMsrCts, kMsrCts, 100);
  change(kMsrCts, 0, 200);
  EXPECT_EQ(ring.edgesSoFar(), before);
  slicerCapture().slicerPort->setIrqEnabled(8);
  outPort(0x2F8 + 4, static_cast<std::uint8_t>(inPort(0x2F8 + 4) & ~0x08));
  change(kMsrCts, kMsrCts, 300);
  EXPECT_EQ(ring.edgesSoFar(), before);
}

// The handler called directly with a scripted time source: reads are, in
// order, tick, latched count, tick again [, latched count again].
struct TimeCase {
  const char* what;
  std::deque<std::uint64_t> reads;
  std::uint32_t edgeTime;
};

TEST_F(SlicerSetUp, TickReReadAndBackwardStamp) {
  test::attachRecording(2);
  setUp("CTS", "COM2", nullptr);
  EdgeRing& ring = edgeRing();
  const TimeCase cases[] = {
      {"steady", {1000, 1000, 1000}, edgeTimeAt(1000)},
      // the tick moves between the reads: the second latch is used
      {"tick moved", {65535, 65536, 65536, 65537}, edgeTimeAt(65537)},
      // the count reloaded before the tick moved on: a stamp 65536 counts late
      {"reload before tick", {65534, 65541, 65535}, static_cast<std::uint32_t>(65530)},
  };
  bool level = ring.lastStatus() & kMsrCts;
  for (const TimeCase& c : cases) {
    outPort(0x21, static_cast<std::uint8_t>(inPort(0x21) | 0x08));  // hold the interrupt off
    level = !level;
    change(kMsrCts, level ? kMsrCts : 0, 0);
    test::ScriptedCounts counts(c.reads);
    ioSpace().setCountSource(&counts);
    const std::uint32_t prev = ring.previousTimestamp();
    std::uint32_t r = ring.edgesSoFar();
    slicerInterrupt();
    ioSpace().setCountSource(nullptr);
    ASSERT_FALSE(ring.empty(r)) << c.what;
    const EdgeSample s = ring.take(r);
    EXPECT_EQ(ring.previousTimestamp(), c.edgeTime) << c.what;
    EXPECT_EQ(edgeInterval(s), (prev - c.edgeTime) & kEdgeIntervalMask) << c.what;
    EXPECT_EQ(edgeLevel(s), level);
  }
  // From the reload case: the previous stamp was edgeTimeAt(65537) = 0xFFFFFFFE
  // and the late one 65530, larger: an interval near 2^31.
  std::uint32_t r = ring.edgesSoFar() == 0 ? EdgeRing::kLastSlot : ring.edgesSoFar() - 1;
  EXPECT_GT(edgeInterval(ring.take(r)), 0x7FFF0000u);
}

TEST(EdgeTime, FallsByOnePerCount) {
  for (std::uint64_t t : {0ull, 1ull, 65535ull, 65536ull, 123456789ull, (1ull << 32) - 1}) {
    EXPECT_EQ(edgeTimeAt(t) - edgeTimeAt(t + 1), 1u) << t;
  }
}

}  // namespace
}  // namespace ltr
