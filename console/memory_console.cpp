#include "console/memory_console.h"

namespace ltr {

int MemoryConsole::setVideoRows(int rows) {
  if (rows <= 0) return 0;
  return rows < availableRows_ ? rows : availableRows_;
}

bool MemoryConsole::keyAvailable() {
  if (!keys_.empty()) return true;
  // No terminal here: the platform hook still gets its chance to wait for an edge.
  if (KeyWaitHook hook = keyWaitHook()) hook(-1, kWaitUntilDue);
  return !keys_.empty();
}

int MemoryConsole::readKey() {
  if (keys_.empty()) return -1;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

int MemoryConsole::waitKey() { return readKey(); }

}  // namespace ltr
