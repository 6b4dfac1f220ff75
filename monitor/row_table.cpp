#include "monitor/row_table.h"

namespace ltr {

void RowTable::initRows() {
  rowAge.fill(0);
  rowShown.fill(kShownNothing);
  rowRid.fill(-1);
  rowFreq.fill(0.0);
  activeRows = 0;
}

RowPosition RowTable::position(int slot, int screenRows) {
  if (slot + 2 < screenRows - 1) return {slot + 2, 1};
  return {slot - screenRows + 6, kSecondColumn};
}

}  // namespace ltr
