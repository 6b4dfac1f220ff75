#include <gtest/gtest.h>

#include "capture/io_space.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {

std::uint16_t readLatched() {
  outPort(0x43, 0x00);
  const std::uint8_t lo = inPort(0x40);
  const std::uint8_t hi = inPort(0x40);
  return static_cast<std::uint16_t>(lo | hi << 8);
}

TEST(IoSpace, TimerChannel0AndBiosTickFollowTheCounts) {
  outPort(0x43, 0x34);  // mode 2, full count, as start-up sets it
  outPort(0x40, 0x00);
  outPort(0x40, 0x00);
  struct Row { std::uint64_t t; std::uint16_t count; std::uint32_t tick; };
  for (const Row r : {Row{0, 65535, 0}, Row{1, 65534, 0}, Row{65535, 0, 0}, Row{65536, 65535, 1},
                      Row{(5ull << 16) + 100, 65435, 5}, Row{(1ull << 48) + 7, 65528, 0}}) {
    test::ScriptedCounts c({r.t});
    ioSpace().setCountSource(&c);
    EXPECT_EQ(readLatched(), r.count) << r.t;
    EXPECT_EQ(readBiosTick(), r.tick) << r.t;
  }
  // The latch holds the count until both bytes are read, however time moves.
  test::ScriptedCounts moving({100, 5000, 9000});
  ioSpace().setCountSource(&moving);
  outPort(0x43, 0x00);
  const std::uint8_t lo = inPort(0x40);
  const std::uint8_t hi = inPort(0x40);
  EXPECT_EQ(lo | hi << 8, 65435);
  ioSpace().setCountSource(nullptr);
}

TEST(IoSpace, ModemStatusDeltasAndInterruptIdentification) {
  test::attachRecording(3);
  EmulatedUart& u = ioSpace().uart(3);
  u.modemInputs(kMsrInputs, 0, 0);
  (void)inPort(0x3E8 + 6);
  outPort(0x3E8 + 1, 0x08);
  u.modemInputs(kMsrCts | kMsrDcd, kMsrCts | kMsrDcd, 10);
  EXPECT_EQ(inPort(0x3E8 + 2), 0x00) << "modem status pending";
  EXPECT_EQ(inPort(0x3E8 + 6), 0x90 | 0x01 | 0x08);
  EXPECT_EQ(inPort(0x3E8 + 6), 0x90) << "deltas cleared by the read";
  EXPECT_EQ(inPort(0x3E8 + 2), 0x01) << "nothing pending";
  u.modemInputs(kMsrRi, kMsrRi, 20);
  EXPECT_EQ(inPort(0x3E8 + 6), 0xD0) << "RI rising sets no delta";
  u.modemInputs(kMsrRi, 0, 30);
  EXPECT_EQ(inPort(0x3E8 + 6), 0x94) << "trailing edge of RI";
  outPort(0x3E8 + 7, 0x5A);
  EXPECT_EQ(inPort(0x3E8 + 7), 0x5A) << "scratch";
  EXPECT_EQ(inPort(0x3E8 + 5), 0x60) << "transmitter always empty";
  outPort(0x3E8 + 1, 0x00);
}

TEST(IoSpace, VectorsAndUnknownPorts) {
  EXPECT_EQ(getVector(0x08), nullptr);
  setVector(0x08, reinterpret_cast<InterruptHandler>(1));  // not a wired vector: ignored
  EXPECT_EQ(getVector(0x08), nullptr);
  EXPECT_EQ(inPort(0x378), 0xFF);
  outPort(0x378, 0x12);
  outPort(0x21, 0xE7);
  EXPECT_EQ(inPort(0x21), 0xE7);
  outPort(0x21, 0xFF);
}

TEST(IoSpace, LockRegionIsMlock) {
  static char page[4096];
  EXPECT_EQ(lockRegion(page, sizeof page), 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers make mlock a no-op";
#endif
  EXPECT_NE(lockRegion(nullptr, 1ull << 40), 0) << "the system's error number";
}

}  // namespace
}  // namespace ltr
