// The screen model both consoles share: cells of character, text colour and
// background, the position, the text window, wrap and scrolling. The
// terminal console renders these cells; the memory console only keeps them.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace ltr {

struct ScreenCell {
  char ch = ' ';
  std::uint8_t color = 7;       // 0..31
  std::uint8_t background = 0;  // 0..15
};

class ScreenConsole : public Console {
 public:
  ScreenConsole();

  void setWrap(bool on) override { wrap_ = on; }
  int getBackgroundColor() const override { return background_; }
  void setBackgroundColor(int color) override;
  void clearScreen() override;
  void setTextPosition(int row, int col) override;
  TextPosition getTextPosition() const override { return pos_; }
  void setTextColor(int color) override { color_ = static_cast<std::uint8_t>(color & 31); }
  void outChars(const char* s, std::size_t n) override;
  TextWindow getTextWindow() const override { return window_; }
  void setTextWindow(const TextWindow& w) override;
  char charAt(int row, int col) const override;
  int colorAt(int row, int col) const override;
  int backgroundAt(int row, int col) const override;

  bool wrap() const { return wrap_; }
  int textColor() const { return color_; }

 protected:
  // Absolute row 1..43 whose cells changed since the last call of clearDirty.
  bool rowDirty(int row) const { return dirty_[static_cast<std::size_t>(row - 1)]; }
  bool anyDirty() const {
    for (bool d : dirty_)
      if (d) return true;
    return false;
  }
  void clearDirty() { dirty_.fill(false); }
  void markAllDirty() { dirty_.fill(true); }
  const ScreenCell& cell(int row, int col) const;
  // A bell character written to the screen.
  virtual void onBell() {}

 private:
  ScreenCell& cellRef(int row, int col);
  void newLine();
  void scrollWindow();
  void putPrintable(char c);

  std::array<std::array<ScreenCell, kScreenColumns>, kScreenRows> cells_{};
  std::array<bool, kScreenRows> dirty_{};
  TextWindow window_{};
  TextPosition pos_{};
  std::uint8_t color_ = 7;
  std::uint8_t background_ = 0;
  bool wrap_ = true;
};

}  // namespace ltr
