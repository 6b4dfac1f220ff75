// One screen row per channel, slot = channel modulo 31. A row's age counts
// ticks down to its blanking; age 0 means it is not fading.
#pragma once

#include <array>

namespace ltr {

struct RowPosition {
  int row;
  int column;
};

class RowTable {
 public:
  static constexpr int kSlots = 31;
  static constexpr int kShownNothing = -1;
  static constexpr int kShownFree = -2;

  RowTable() { initRows(); }
  void initRows();

  static int slotOf(int channel) { return ((channel % kSlots) + kSlots) % kSlots; }
  // Short screens fold the lower slots into a second column. Free rows,
  // call rows and blanking share its one column, so none leaves part of
  // another behind; a 50-character row from there ends at column 79.
  static constexpr int kSecondColumn = 30;
  static RowPosition position(int slot, int screenRows);

  void stopAllAgeing() { rowAge.fill(0); }

  std::array<int, kSlots> rowAge{};
  std::array<int, kSlots> rowShown{};
  std::array<int, kSlots> rowRid{};
  std::array<double, kSlots> rowFreq{};
  int activeRows = 0;
};

}  // namespace ltr
