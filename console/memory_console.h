// The in-memory 80 x 43 screen: used with TRACKCONSOLE=none or without a
// terminal, and read back by tests in-process. Keys only come from pushKey.
#pragma once

#include <deque>
#include <vector>

#include "console/screen_console.h"

namespace ltr {

class MemoryConsole : public ScreenConsole {
 public:
  int setVideoRows(int rows) override;
  void restoreVideoMode() override {}
  void setCursorShape(CursorShape shape) override { cursor_ = shape; }
  bool keyAvailable() override;
  int readKey() override;
  int waitKey() override;
  void alertTone(int hz) override { tones_.push_back(hz); }
  void flush() override {}
  bool isTerminal() const override { return false; }
  void close() override {}

  // Queues a key code for readKey (tests).
  void pushKey(int code) { keys_.push_back(code); }
  CursorShape cursorShape() const { return cursor_; }
  // Every alert tone asked for, in Hz.
  const std::vector<int>& tones() const { return tones_; }
  // The rows setVideoRows reports (43 unless a test asks for a smaller screen).
  void setAvailableRows(int rows) { availableRows_ = rows; }

 private:
  std::deque<int> keys_;
  std::vector<int> tones_;
  CursorShape cursor_ = CursorShape::underline;
  int availableRows_ = kScreenRows;
};

}  // namespace ltr
