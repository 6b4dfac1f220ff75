#include "console/scrlog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/console.h"
#include "console/fatal.h"
#include "console/title_bar.h"

namespace ltr {

namespace {
constexpr int kRowLimit = 48;
constexpr int kFirstChannelRow = 6;
constexpr const char* kTitle = " Detail Log ";
}  // namespace

scrlog::scrlog(int rows, int firstRow, Look look) : rows_(rows), firstRow_(0), look_(look) {
  validate(rows, firstRow);
  firstRow_ = static_cast<std::uint16_t>(firstRow);
  allocate(rows, "alloc of scrlog buffer failed");
  std::fill(lines_.begin(), lines_.end(), ' ');
  drawTitle();
  repaint();
}

scrlog::~scrlog() {
  setTextColor(look_.normalColor);
  blankRow(firstRow_ - 1);
  blankRow(firstRow_);
}

void scrlog::validate(int rows, int firstRow) {
  if (rows < kMinRows || rows > kMaxRows) fatalError("screenlog parms - bad maxrows");
  if (firstRow <= 0 || firstRow + rows >= kRowLimit) fatalError("screenlog parms - bad first row");
}

void scrlog::allocate(int rows, const char* failure) {
  try {
    lines_.resize(static_cast<std::size_t>(rows) * kLineWidth + kLineWidth, ' ');
  } catch (const std::bad_alloc&) {
    fatalError(failure);
  }
}

void scrlog::blankRow(int row) {
  char blanks[kLineWidth];
  std::memset(blanks, ' ', sizeof blanks);
  setTextPosition(row, 1);
  outChars(blanks, sizeof blanks);
}

void scrlog::drawTitle() const { drawTitleBar(firstRow_ - 1, kTitle); }

int scrlog::add(const char* text) {
  char fresh[kLineWidth];
  std::memset(fresh, ' ', sizeof fresh);
  if (text != nullptr) {
    const std::size_t n = strnlen(text, kLineWidth);
    std::memcpy(fresh, text, n);
  }
  for (int k = 0; k < rows_; ++k) {
    const char* held = line(k);
    if (std::memcmp(held + kStampWidth, fresh + kStampWidth, kLineWidth - kStampWidth) == 0) return 0;
  }
  char* base = lines_.data();
  std::memmove(base + kLineWidth, base, static_cast<std::size_t>(rows_ - 1) * kLineWidth);
  std::memcpy(base, fresh, kLineWidth);
  repaint();
  return 1;
}

void scrlog::cover(bool on) {
  if (covered_ == on) return;
  covered_ = on;
  if (covered_) return;
  drawTitle();
  repaint();
}

void scrlog::repaint() {
  if (covered_) return;
  setTextColor(look_.normalColor);
  const bool newestAtBottom = look_.scrollOption != nullptr && *look_.scrollOption == 'n';
  for (int i = 0; i < rows_; ++i) {
    setTextPosition(firstRow_ + i, 1);
    outChars(line(newestAtBottom ? rows_ - 1 - i : i), kShownWidth);
  }
}

void scrlog::resize(int newRows, int newFirstRow) {
  validate(newRows, newFirstRow);
  allocate(newRows, "realloc of scrlog buffer failed");
  setTextColor(look_.normalColor);
  if (!covered_) {
    blankRow(firstRow_ - 1);
    blankRow(firstRow_);
  }
  firstRow_ = static_cast<std::uint16_t>(newFirstRow);
  // Lines past the old count are blank: allocate pads growth with blanks
  // and a shrink keeps the newest lines at the front.
  if (newRows > rows_)
    std::fill(lines_.begin() + static_cast<std::ptrdiff_t>(rows_) * kLineWidth, lines_.end(), ' ');
  rows_ = newRows;
  if (covered_) return;
  drawTitle();
  repaint();
}

void scrlog::autosize(int n) {
  n = std::max(n, 0);
  const int first = n + kFirstChannelRow + 1;
  const int rows = kLastLogRow + 1 - first;
  // The same floor as resize: a full table of 32 channels still leaves two rows.
  if (rows < kMinRows) fatalError("scrlog::autosize problem");
  if (first != firstRow_) resize(rows, first);
}

}  // namespace ltr
