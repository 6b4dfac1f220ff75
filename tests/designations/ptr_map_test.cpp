// The ID map: blocks only where IDs are, ascending visits, the rule of one
// entry an ID, and changes made while visiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "designations/ptr_map.h"
#include "tests/config/child_run.h"

namespace ltr {
namespace {

struct Entry {
  std::uint16_t id;
};

void collect(Entry* e, void* context) {
  static_cast<std::vector<std::uint16_t>*>(context)->push_back(e->id);
}

std::vector<std::uint16_t> keys(ptrMap<Entry>& m) {
  std::vector<std::uint16_t> out;
  m.forEach(collect, &out);
  return out;
}

int allocatedBlocks(const ptrMap<Entry>& m) {
  int n = 0;
  for (int b = 0; b < 256; ++b) n += m.blockAllocated(b) ? 1 : 0;
  return n;
}

TEST(PtrMap, NewMapIsEmptyAndFindAllocatesNothing) {
  ptrMap<Entry> m;
  for (std::uint32_t k = 0; k <= 0xFFFF; ++k)
    ASSERT_EQ(m.find(static_cast<std::uint16_t>(k)), nullptr);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(allocatedBlocks(m), 0);
  EXPECT_TRUE(keys(m).empty());
}

TEST(PtrMap, BlocksAreMadeForUsedRangesAndVisitedInIdOrder) {
  ptrMap<Entry> m;
  Entry e[] = {{0xFFFF}, {0x0100}, {0x0000}, {0x00FF}};
  for (Entry& x : e) m.insert(&x);
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(allocatedBlocks(m), 3);
  EXPECT_TRUE(m.blockAllocated(0) && m.blockAllocated(1) && m.blockAllocated(255));
  EXPECT_EQ(keys(m), (std::vector<std::uint16_t>{0x0000, 0x00FF, 0x0100, 0xFFFF}));
  EXPECT_EQ(m.find(0x0100), &e[1]);
  EXPECT_EQ(m.find(0x0101), nullptr);
}

TEST(PtrMap, SecondEntryForAnIdAndRemovingAnAbsentOneAreFatal) {
  struct Case {
    const char* what;
    void (*body)();
    const char* message;
  };
  const Case cases[] = {
      {"overwrite",
       [] {
         static ptrMap<Entry> m;
         static Entry a{7}, b{7};
         m.insert(&a);
         m.insert(&b);
       },
       "attempt to overwrite map entry!!"},
      {"remove, block never made",
       [] {
         static ptrMap<Entry> m;
         static Entry a{0x4000};
         m.remove(&a);
       },
       "attempt to remove non-existent map entry!"},
      {"remove, block made",
       [] {
         static ptrMap<Entry> m;
         static Entry a{0x4000}, b{0x4001};
         m.insert(&a);
         m.remove(&b);
       },
       "attempt to remove non-existent map entry!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = ltr::testing::runChild(c.body);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(std::string("\r\n") + c.message + "\r\nhit return..."), std::string::npos)
        << r.out;
  }
}

TEST(PtrMap, TheSameEntryInsertedTwiceIsCountedOnce) {
  ptrMap<Entry> m;
  Entry a{9};
  m.insert(&a);
  m.insert(&a);
  EXPECT_EQ(m.size(), 1u);
  m.remove(&a);
  EXPECT_EQ(m.size(), 0u);
}

TEST(PtrMap, VisitorMayRemoveWhatItVisitsAndInsertAboveOrBelow) {
  ptrMap<Entry> m;
  std::vector<std::unique_ptr<Entry>> owned;
  for (std::uint16_t id : std::vector<std::uint16_t>{0x0010, 0x0300, 0x9000}) {
    owned.push_back(std::make_unique<Entry>(Entry{id}));
    m.insert(owned.back().get());
  }
  std::vector<std::uint16_t> seen;
  m.forEachEntry([&](Entry* e) {
    seen.push_back(e->id);
    m.remove(e);
    if (e->id == 0x0300) {
      // Below (already passed, in a block already read) and above (a block not yet reached).
      for (std::uint16_t id : std::vector<std::uint16_t>{0x0005, 0x0301, 0xF000}) {
        owned.push_back(std::make_unique<Entry>(Entry{id}));
        m.insert(owned.back().get());
      }
    }
  });
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{0x0010, 0x0300, 0x0301, 0x9000, 0xF000}));
  EXPECT_EQ(keys(m), (std::vector<std::uint16_t>{0x0005}));
  EXPECT_EQ(m.size(), 1u);
}

TEST(PtrMap, EmptiedOrClearedMapKeepsItsBlocksForReuse) {
  ptrMap<Entry> m;
  Entry a{0x0001}, b{0x2345};
  m.insert(&a);
  m.insert(&b);
  m.forEachEntry([&](Entry* e) { m.remove(e); });
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(allocatedBlocks(m), 2);
  EXPECT_TRUE(keys(m).empty());

  m.insert(&a);
  m.insert(&b);
  m.clear();
  EXPECT_EQ(m.find(0x0001), nullptr);
  EXPECT_EQ(m.find(0x2345), nullptr);
  EXPECT_EQ(m.size(), 0u);
  m.insert(&b);
  EXPECT_EQ(allocatedBlocks(m), 2);
  EXPECT_EQ(m.find(0x2345), &b);
}

TEST(PtrMap, EveryIdAtOnceIsCountedAndVisited) {
  ptrMap<Entry> m;
  std::vector<Entry> all(65536);
  for (std::uint32_t k = 0; k <= 0xFFFF; ++k) {
    all[k].id = static_cast<std::uint16_t>(k);
    m.insert(&all[k]);
  }
  EXPECT_EQ(m.size(), 65536u);
  std::uint32_t visited = 0, expect = 0;
  bool ordered = true;
  m.forEachEntry([&](Entry* e) {
    ordered = ordered && e->id == expect++;
    ++visited;
  });
  EXPECT_EQ(visited, 65536u);
  EXPECT_TRUE(ordered);
  std::uint32_t inRange = 0;
  m.forEachIn(0x20FE, 0x2101, [&](Entry*) { ++inRange; });
  EXPECT_EQ(inRange, 4u);
}

}  // namespace
}  // namespace ltr
