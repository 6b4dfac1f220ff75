// What a Regular LTR burst means, for the display and for a site model.
#include "protocol/regular.h"

#include <gtest/gtest.h>

namespace ltr {
namespace {

LtrBurst regular(int area, int channel, int home, int group, int free) {
  LtrBurst b;
  b.area = area;
  b.channel = channel;
  b.home = home;
  b.group = group;
  b.free = free;
  return b;
}

TEST(RegularProtocol, KindByChannelsAndGroup) {
  struct Row {
    LtrBurst b;
    RegularKind kind;
    bool inRange;
  };
  const Row rows[] = {
      {regular(1, 4, 4, 33, 7), RegularKind::call, true},
      {regular(1, 4, 9, 1, 7), RegularKind::call, true},  // a call needs no go-to = home
      {regular(0, 20, 20, 252, 20), RegularKind::call, true},
      {regular(0, 6, 6, 253, 2), RegularKind::cwId, true},
      {regular(0, 6, 6, 254, 2), RegularKind::ltrNetCwId, true},
      {regular(1, 5, 5, 255, 5), RegularKind::idle, true},
      {regular(1, 3, 3, 255, 7), RegularKind::groupUnkey, true},
      {regular(1, 3, 3, 255, 0), RegularKind::groupUnkey, true},
      {regular(1, 31, 3, 120, 4), RegularKind::extendedUnkey, false},
      {regular(1, 31, 3, 1, 4), RegularKind::extendedUnkey, false},
      {regular(1, 31, 3, 250, 4), RegularKind::extendedUnkey, false},
      {regular(1, 31, 3, 253, 4), RegularKind::extendedCwId, false},
      // Negative rows.
      {regular(1, 31, 3, 251, 4), RegularKind::unknown, false},
      {regular(1, 31, 3, 0, 4), RegularKind::unknown, false},
      {regular(1, 31, 3, 255, 4), RegularKind::unknown, false},
      {regular(1, 25, 2, 17, 9), RegularKind::unknown, false},
      {regular(1, 0, 2, 17, 9), RegularKind::unknown, false},
      {regular(1, 4, 0, 17, 9), RegularKind::unknown, false},
      {regular(1, 4, 21, 17, 9), RegularKind::unknown, false},
      {regular(1, 4, 4, 17, 21), RegularKind::unknown, false},
      {regular(1, 4, 4, 0, 7), RegularKind::unknown, true},
      {regular(1, 3, 4, 253, 7), RegularKind::unknown, true},
      {regular(1, 3, 4, 254, 7), RegularKind::unknown, true},
      {regular(1, 3, 4, 255, 7), RegularKind::unknown, true},
  };
  for (const Row& r : rows) {
    const LtrBurst& b = r.b;
    EXPECT_EQ(regularKind(b), r.kind) << b.channel << " " << b.home << " " << b.group << " " << b.free;
    EXPECT_EQ(regularInRange(b), r.inRange) << b.channel << " " << b.home << " " << b.group << " " << b.free;
  }
}

// A site model uses the go-to and free channels without looking at the
// home, and takes every group below 253 as a call.
TEST(RegularProtocol, WhatASiteModelTakes) {
  struct Row {
    LtrBurst b;
    bool usable;
    bool call;
  };
  const Row rows[] = {
      {regular(1, 4, 4, 33, 7), true, true},
      {regular(1, 20, 31, 0, 20), true, true},  // home 31 and group 0 are no reason to stop
      {regular(1, 1, 1, 252, 0), true, true},
      {regular(1, 4, 4, 253, 7), true, false},
      {regular(1, 4, 4, 254, 7), true, false},
      {regular(1, 4, 4, 255, 4), true, false},
      {regular(1, 0, 4, 33, 7), false, true},
      {regular(1, 21, 4, 33, 7), false, true},
      {regular(1, 31, 4, 33, 7), false, true},
      {regular(1, 4, 4, 33, 21), false, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(regularChannelsUsable(r.b), r.usable) << r.b.channel << " " << r.b.free;
    EXPECT_EQ(regularStartsCall(r.b), r.call) << r.b.group;
  }
  EXPECT_EQ(regularSiteId(regular(1, 4, 4, 33, 7)), 1);
  EXPECT_EQ(regularSiteId(regular(0, 4, 4, 33, 7)), 0);
}

TEST(RegularProtocol, LtrNetByAlternatingAreaBits) {
  struct Row {
    std::uint16_t history;
    bool ltrNet;
  };
  const Row rows[] = {
      {0b0101, true}, {0b1010, true}, {0xFFF5, true},  // only the last four count
      {0b0000, false}, {0b1111, false}, {0b0110, false}, {0b1011, false}, {0b0100, false},
  };
  for (const Row& r : rows) EXPECT_EQ(ltrNetAreaPattern(r.history), r.ltrNet) << r.history;
}

}  // namespace
}  // namespace ltr
