// A site's channel table without files: a few channels, the switches and
// priorities call set-up reads, and designations made on the spot.
#pragma once

#include <deque>
#include <memory>

#include "designations/designation.h"
#include "tracker/frequency_assignment.h"
#include "tracker/channel_table.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"

namespace ltr::testing {

struct ChannelFixture {
  explicit ChannelFixture(int channelCount = 6, scrlog* log = nullptr, Scanner* scanner = nullptr) {
    count = channelCount;
    for (int i = 0; i < channelCount; ++i)
      channels[i].initChannel(i, static_cast<std::uint16_t>(i + 1), -1, nullptr, '8', plan);
    ChannelTable::Parts parts;
    parts.channels = channels;
    parts.channelCount = &count;
    parts.listPlanLetter = &listPlan;
    parts.detailLog = log;
    parts.scanner = scanner;
    parts.plan = &plan;
    parts.switches = &switches;
    table = std::make_unique<ChannelTable>(parts);
  }

  designation* group(std::uint16_t id, std::uint8_t priority = 0, char mapType = '0', std::uint8_t color = 7) {
    return make(id, 'G', priority, mapType, color);
  }
  designation* radio(std::uint16_t id, std::uint8_t priority = 0, std::uint8_t color = 7) {
    return make(id, 'I', priority, '0', color);
  }
  // Channel n as the tests count them (1-based, lcn n).
  frequencyAssignment& ch(int n) { return channels[n - 1]; }
  void call(int n, designation* g, designation* r) { ch(n).setmaxtype('G', g, r, nullptr, *table); }

  frequencyAssignment channels[ChannelTable::kMaxChannels];
  std::int32_t count = 0;
  char listPlan = '-';
  FreqPlan plan;
  TrackerSwitches switches;
  std::unique_ptr<ChannelTable> table;

 private:
  designation* make(std::uint16_t id, char kind, std::uint8_t priority, char mapType, std::uint8_t color) {
    designation& d = ids_.emplace_back();
    d.id = id;
    d.kind = kind;
    d.priority = priority;
    d.mapType = mapType;
    d.color = color;
    return &d;
  }
  std::deque<designation> ids_;
};

}  // namespace ltr::testing
