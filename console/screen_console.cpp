#include "console/screen_console.h"

namespace ltr {

ScreenConsole::ScreenConsole() { markAllDirty(); }

void ScreenConsole::setBackgroundColor(int color) {
  background_ = static_cast<std::uint8_t>(color & 15);
}

void ScreenConsole::clearScreen() {
  for (auto& row : cells_)
    for (auto& c : row) c = ScreenCell{' ', color_, background_};
  markAllDirty();
  pos_ = TextPosition{};
}

void ScreenConsole::setTextPosition(int row, int col) {
  const int height = window_.bottom - window_.top + 1;
  const int width = window_.right - window_.left + 1;
  if (row < 1 || row > height || col < 1 || col > width) return;
  pos_ = TextPosition{row, col};
}

void ScreenConsole::setTextWindow(const TextWindow& w) {
  if (w.top < 1 || w.top > w.bottom || w.bottom > kScreenRows) return;
  if (w.left < 1 || w.left > w.right || w.right > kScreenColumns) return;
  window_ = w;
  pos_ = TextPosition{};
}

const ScreenCell& ScreenConsole::cell(int row, int col) const {
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

ScreenCell& ScreenConsole::cellRef(int row, int col) {
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

static bool onScreen(int row, int col) {
  return row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns;
}

char ScreenConsole::charAt(int row, int col) const {
  return onScreen(row, col) ? cell(row, col).ch : ' ';
}

int ScreenConsole::colorAt(int row, int col) const {
  return onScreen(row, col) ? cell(row, col).color : 0;
}

int ScreenConsole::backgroundAt(int row, int col) const {
  return onScreen(row, col) ? cell(row, col).background : 0;
}

void ScreenConsole::scrollWindow() {
  for (int r = window_.top; r < window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) cellRef(r, c) = cell(r + 1, c);
  for (int c = window_.left; c <= window_.right; ++c)
    cellRef(window_.bottom, c) = ScreenCell{' ', color_, background_};
  for (int r = window_.top; r <= window_.bottom; ++r) dirty_[static_cast<std::size_t>(r - 1)] = true;
}

void ScreenConsole::newLine() {
  pos_.col = 1;
  if (pos_.row < window_.bottom - window_.top + 1)
    ++pos_.row;
  else
    scrollWindow();
}

void ScreenConsole::putPrintable(char c) {
  const int width = window_.right - window_.left + 1;
  if (pos_.col > width) {
    // Wrap off: the rest of the line falls off the right edge.
    if (!wrap_) return;
    newLine();
  }
  const int row = window_.top + pos_.row - 1;
  ScreenCell& cl = cellRef(row, window_.left + pos_.col - 1);
  // Rewriting what is there already gives the terminal nothing to redraw.
  if (cl.ch != c || cl.color != color_ || cl.background != background_) {
    cl = ScreenCell{c, color_, background_};
    dirty_[static_cast<std::size_t>(row - 1)] = true;
  }
  ++pos_.col;
}

void ScreenConsole::outChars(const char* s, std::size_t n) {
  if (s == nullptr) return;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    switch (c) {
      case '\n': newLine(); break;
      case '\r': pos_.col = 1; break;
      case '\a': onBell(); break;
      case '\b':
        if (pos_.col > 1) --pos_.col;
        break;
      default: putPrintable(c); break;
    }
  }
}

}  // namespace ltr
