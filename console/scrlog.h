// The tracker's detail log: a band of screen rows under a title bar showing
// the newest event lines. It keeps its own copy of the lines so it can
// redraw, move with the channel list above it and flip its direction, and
// it drops a line that repeats one still shown (time stamp aside).
#pragma once

#include <cstdint>
#include <vector>

namespace ltr {

// How the window draws: its text colour and the scroll option's live value
// ('n' puts the newest line at the bottom, anything else or null at the top).
struct ScrlogLook {
  int normalColor = 7;
  const char* scrollOption = nullptr;
};

class scrlog {
 public:
  static constexpr int kLineWidth = 80;
  static constexpr int kShownWidth = 79;
  static constexpr int kStampWidth = 8;
  static constexpr int kMinRows = 2;
  static constexpr int kMaxRows = 40;
  static constexpr int kLastLogRow = 40;

  using Look = ScrlogLook;

  scrlog(int rows, int firstRow, Look look = {});
  scrlog(const scrlog&) = delete;
  scrlog& operator=(const scrlog&) = delete;
  virtual ~scrlog();

  // 0 when the line repeats one shown and is dropped, else 1.
  int add(const char* text);
  void resize(int newRows, int newFirstRow);
  // Places the window under n channel lines, ending at row 40.
  void autosize(int n);
  void repaint();
  // While covered (something else shown over the window) lines are kept but
  // not drawn; uncovering draws the title bar and the lines again.
  void cover(bool on);
  bool covered() const { return covered_; }

  int rows() const { return rows_; }
  int firstRow() const { return firstRow_; }
  // Line k, 0 the newest: 80 characters, blank-padded.
  const char* line(int k) const { return lines_.data() + static_cast<std::size_t>(k) * kLineWidth; }

 private:
  static void validate(int rows, int firstRow);
  static void blankRow(int row);
  void allocate(int rows, const char* failure);
  void drawTitle() const;

  std::int32_t rows_;
  std::uint16_t firstRow_;
  std::vector<char> lines_;
  Look look_;
  bool covered_ = false;
};

}  // namespace ltr
