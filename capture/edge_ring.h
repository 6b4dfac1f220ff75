// One writer (the slicer's interrupt path) and one reader (the main loop)
// share the ring without a lock: the writer stores a slot before it
// publishes the advanced write index (release), and the reader loads the
// index afresh at every test (acquire). There is no overflow detection;
// a writer 8193 samples ahead makes the ring look empty or partial.
#pragma once

#include <atomic>
#include <cstdint>

namespace ltr {

// Bit 31 is the pin's level after the edge; bits 0-30 the counts since the
// previous edge (the stretch this edge ends).
using EdgeSample = std::uint32_t;

constexpr std::uint32_t kEdgeLevelBit = 0x80000000u;
constexpr std::uint32_t kEdgeIntervalMask = 0x7fffffffu;

constexpr bool edgeLevel(EdgeSample s) { return (s & kEdgeLevelBit) != 0; }
constexpr std::uint32_t edgeInterval(EdgeSample s) { return s & kEdgeIntervalMask; }
constexpr EdgeSample makeEdgeSample(bool level, std::uint32_t interval) {
  return (interval & kEdgeIntervalMask) | (level ? kEdgeLevelBit : 0u);
}

// The edgeTime of a moment `counts` timer counts after start: the BIOS
// tick's complement above the falling channel-0 count.
constexpr std::uint32_t edgeTimeOfCounts(std::uint64_t counts) {
  const auto tick = static_cast<std::uint32_t>(counts >> 16);
  const auto count = static_cast<std::uint32_t>(0xFFFF - (counts & 0xFFFF));
  return ((0u - tick) << 16) | count;
}

class EdgeRing {
 public:
  static constexpr std::uint32_t kLastSlot = 8192;  // 8193 slots, 0..8192
  static constexpr std::uint32_t kSlots = kLastSlot + 1;

  // Interrupt path only. edgeTime falls by one per timer count.
  void append(bool level, std::uint32_t edgeTime) {
    const std::uint32_t interval = previousTimestamp_.load(std::memory_order_relaxed) - edgeTime;  // mod 2^32
    previousTimestamp_.store(edgeTime, std::memory_order_relaxed);
    const std::uint32_t w = writeIndex_.load(std::memory_order_relaxed);
    slots_[w] = makeEdgeSample(level, interval);
    writeIndex_.store(next(w), std::memory_order_release);
  }

  bool empty(std::uint32_t readIndex) const {
    return readIndex == writeIndex_.load(std::memory_order_acquire);
  }

  // Caller checks empty() first.
  EdgeSample take(std::uint32_t& readIndex) const {
    const EdgeSample s = slots_[readIndex <= kLastSlot ? readIndex : 0];
    readIndex = next(readIndex);
    return s;
  }

  std::uint32_t edgesSoFar() const { return writeIndex_.load(std::memory_order_acquire); }
  void discardPending(std::uint32_t& readIndex) const { readIndex = edgesSoFar(); }
  // The tracker does this once, before its main loop.
  void resetWriteIndex() { writeIndex_.store(0, std::memory_order_release); }

  std::uint16_t lastStatus() const { return lastStatus_.load(std::memory_order_relaxed); }
  void setLastStatus(std::uint16_t s) { lastStatus_.store(s, std::memory_order_relaxed); }

  // ORed by the interrupt path at every interrupt, cleared by the reader
  // after each look; a lost update only delays a verdict by one look.
  void noteStatus(std::uint8_t msr) {
    statusSeenSet_.fetch_or(msr, std::memory_order_relaxed);
    statusSeenClear_.fetch_or(static_cast<std::uint16_t>(~static_cast<std::uint16_t>(msr)),
                               std::memory_order_relaxed);
  }
  std::uint16_t statusSeenSet() const { return statusSeenSet_.load(std::memory_order_relaxed); }
  std::uint16_t statusSeenClear() const { return statusSeenClear_.load(std::memory_order_relaxed); }
  void clearStatusSeen() {
    statusSeenSet_.store(0, std::memory_order_relaxed);
    statusSeenClear_.store(0, std::memory_order_relaxed);
  }

  // The reader may look while the writer runs: a newer value only makes the
  // line look still for less long.
  std::uint32_t previousTimestamp() const { return previousTimestamp_.load(std::memory_order_relaxed); }

  // Whole object, for the interrupt path's memory lock.
  const void* lockAddress() const { return this; }
  static constexpr std::size_t lockSize() { return sizeof(EdgeRing); }

 private:
  static constexpr std::uint32_t next(std::uint32_t i) { return i + 1 > kLastSlot ? 0 : i + 1; }

  EdgeSample slots_[kSlots] = {};
  std::atomic<std::uint32_t> writeIndex_{0};
  std::atomic<std::uint32_t> previousTimestamp_{0};
  std::atomic<std::uint16_t> lastStatus_{0};
  std::atomic<std::uint16_t> statusSeenSet_{0};
  std::atomic<std::uint16_t> statusSeenClear_{0};
};

}  // namespace ltr
