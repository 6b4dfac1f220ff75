// The chain must not allocate per edge or per bit: count every operator new
// while a long stream of edges goes through a decoder built beforehand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "decode/decoder.h"
#include "tools/encode/edge_synth.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacement pair below is matched (malloc and free), but once the
// optimiser inlines it beside the sanitizers' own, GCC takes each free for
// one of a pointer from operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ltr {
namespace {

TEST(NoAllocation, DecodingEdgesAllocatesNothing) {
  std::vector<EncodedFrame> frames;
  for (unsigned i = 0; i < 200; ++i) {
    frames.push_back(encodePassport({1, i, 2, 3 * i, 4, 5}));
    frames.push_back(encodeMultiNet({0, i, 1, 2, 3, i, 0}));
    frames.push_back(encodeRegular({1, i % 20, 3, i, 4}));
  }
  EdgeTiming t;
  t.jitterCounts = 200;
  const std::vector<EdgeSample> words = edgeSamplesForBits(backToBack(frames), t);
  auto d = std::make_unique<Decoder>(kTrackerProfile);
  long handed = 0;
  d->setBurstHandler([&handed](const CheckedBurst&) { ++handed; });
  const long before = allocations.load();
  for (EdgeSample s : words) d->drainOne(s);
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_GT(handed, 300);
}

}  // namespace
}  // namespace ltr
