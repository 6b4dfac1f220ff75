// The console on the controlling terminal through ncurses, opened on
// /dev/tty so that standard input stays free for audio. The sixteen PC
// colours map onto the terminal's; cursor keys arrive as 0 and the PC scan code.
#pragma once

#include <deque>
#include <memory>

#include "console/screen_console.h"

namespace ltr {

class CursesConsole : public ScreenConsole {
 public:
  // nullptr when no terminal can be opened or the terminal type is unknown.
  static std::unique_ptr<CursesConsole> open();
  ~CursesConsole() override;

  int setVideoRows(int rows) override;
  void restoreVideoMode() override;
  void setCursorShape(CursorShape shape) override;
  bool keyAvailable() override;
  int readKey() override;
  int waitKey() override;
  void alertTone(int hz) override;
  void flush() override;
  bool isTerminal() const override { return true; }
  void close() override;

  struct Impl;

 protected:
  void onBell() override;

 private:
  explicit CursesConsole(std::unique_ptr<Impl> impl);
  bool pollKeys(bool wait);
  int waitForActivity();
  int waitPlainKey();
  void takeKeys();
  void takePlainKeys();
  // The end of the terminal, taken as a hang-up.
  void terminalGone();
  void pushKey(int cursesKey);
  void enterPlainKeys();
  void leavePlainKeys();
  void render();

  std::unique_ptr<Impl> impl_;
  std::deque<int> keys_;
};

}  // namespace ltr
