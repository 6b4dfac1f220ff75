#include "capture/edge_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace ltr {
namespace {

TEST(EdgeRing, WorkedExampleIntervalsAndLevels) {
  auto ring = std::make_unique<EdgeRing>();
  const std::uint32_t t0 = 0xFFFF0000u;
  ring->append(true, t0);
  ring->append(false, t0 - 4000);
  ring->append(true, t0 - 4000 - 1335);
  std::uint32_t r = 0;
  const EdgeSample a = ring->take(r), b = ring->take(r), c = ring->take(r);
  EXPECT_TRUE(edgeLevel(a));
  EXPECT_EQ(edgeInterval(a), (0u - t0) & kEdgeIntervalMask);  // from previousTimestamp 0
  EXPECT_FALSE(edgeLevel(b));
  EXPECT_EQ(edgeInterval(b), 4000u);
  EXPECT_TRUE(edgeLevel(c));
  EXPECT_EQ(edgeInterval(c), 1335u);
  EXPECT_TRUE(ring->empty(r));
  EXPECT_EQ(ring->edgesSoFar(), 3u);
}

TEST(EdgeRing, RisingTimestampGivesNearMaximalInterval) {
  auto ring = std::make_unique<EdgeRing>();
  ring->append(false, 0x1000);
  ring->append(true, 0x1001);  // timer reloaded before the tick moved on
  std::uint32_t r = 1;
  EXPECT_EQ(edgeInterval(ring->take(r)), 0x7FFFFFFFu);
}

TEST(EdgeRing, WrapsAfterSlot8192ForWriterAndReader) {
  auto ring = std::make_unique<EdgeRing>();
  std::uint32_t r = 0;
  std::uint32_t t = 0;
  for (std::uint32_t i = 0; i < 8192; ++i) {
    ring->append(i & 1, t -= 10);
    ring->take(r);
  }
  EXPECT_EQ(ring->edgesSoFar(), 8192u);
  EXPECT_EQ(r, 8192u);
  ring->append(true, t -= 77);  // stored in slot 8192
  EXPECT_EQ(ring->edgesSoFar(), 0u);
  ASSERT_FALSE(ring->empty(r));
  EXPECT_EQ(edgeInterval(ring->take(r)), 77u);
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(ring->empty(r));
  ring->append(false, t -= 5);
  EXPECT_EQ(edgeInterval(ring->take(r)), 5u);
}

TEST(EdgeRing, OverrunBy8193LooksEmpty) {
  auto ring = std::make_unique<EdgeRing>();
  std::uint32_t r = 0;
  for (int i = 0; i < 100; ++i) ring->append(false, 0);
  ring->discardPending(r);
  EXPECT_EQ(r, 100u);
  for (int i = 0; i < 8193; ++i) ring->append(true, 0);
  EXPECT_TRUE(ring->empty(r));
}

TEST(EdgeRing, TakeFromOutOfRangeIndexStaysInside) {
  auto ring = std::make_unique<EdgeRing>();
  std::uint32_t r = 0xFFFFFFF0u;  // a corrupted reader index must not read past the slots
  ring->take(r);
  EXPECT_LE(r, EdgeRing::kLastSlot);
}

TEST(EdgeRing, StatusAccumulatorsSeeBothLevels) {
  auto ring = std::make_unique<EdgeRing>();
  ring->noteStatus(0x20);
  EXPECT_EQ(ring->statusSeenSet() & 0x20, 0x20);
  EXPECT_EQ(ring->statusSeenClear() & 0x20, 0);
  ring->noteStatus(0x00);
  EXPECT_EQ(ring->statusSeenClear() & 0x20, 0x20);
  ring->setLastStatus(0x30);
  EXPECT_EQ(ring->lastStatus(), 0x30);
  ring->clearStatusSeen();
  EXPECT_EQ(ring->statusSeenSet(), 0);
  EXPECT_EQ(ring->statusSeenClear(), 0);
}

// A producer thread appends while the reader drains; every sample arrives
// complete and in order as long as the reader keeps up within the ring.
TEST(EdgeRing, TwoThreadsSeeEverySampleInOrder) {
  auto ring = std::make_unique<EdgeRing>();
  constexpr std::uint32_t kCount = 200000;
  std::atomic<std::uint32_t> consumed{0};
  std::thread producer([&] {
    std::uint32_t t = 0;
    for (std::uint32_t i = 1; i <= kCount; ++i) {
      while (i - consumed.load(std::memory_order_acquire) > 8000) std::this_thread::yield();
      t -= i & 0xFFFF;  // interval i & 0xFFFF
      ring->append(i & 1, t);
    }
  });
  std::uint32_t r = 0;
  std::uint32_t bad = 0;
  for (std::uint32_t i = 1; i <= kCount;) {
    if (ring->empty(r)) {
      std::this_thread::yield();
      continue;
    }
    const EdgeSample s = ring->take(r);
    if (edgeInterval(s) != (i & 0xFFFF) || edgeLevel(s) != ((i & 1) != 0)) ++bad;
    consumed.store(i, std::memory_order_release);
    ++i;
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
}

}  // namespace
}  // namespace ltr
