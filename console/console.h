// The text console every screen draws on: 80 columns by 43 rows, rows and
// columns from 1, positions relative to the current text window. One
// Console is active per program; the free functions below reach it, so the
// drawing code reads the same whether a terminal or the in-memory screen
// stands behind it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console_settings.h"

namespace ltr {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 43;

struct TextWindow {
  int top = 1, left = 1, bottom = kScreenRows, right = kScreenColumns;
};

struct TextPosition {
  int row = 1, col = 1;
};

enum class CursorShape { hidden, block, underline };

class Console {
 public:
  virtual ~Console() = default;

  // Text mode with the rows asked for; returns the rows obtained, 0 on failure.
  virtual int setVideoRows(int rows) = 0;
  // Leaves the full screen for plainly printed reports; the next output redraws.
  virtual void restoreVideoMode() = 0;
  virtual void setCursorShape(CursorShape shape) = 0;
  // With wrap off, text past the right edge is dropped and nothing scrolls at the edge.
  virtual void setWrap(bool on) = 0;
  virtual int getBackgroundColor() const = 0;
  // 0..15; applies to what is written and cleared next.
  virtual void setBackgroundColor(int color) = 0;
  // Whole screen blank in the background colour, position to 1,1.
  virtual void clearScreen() = 0;
  // Ignored when outside the current window.
  virtual void setTextPosition(int row, int col) = 0;
  virtual TextPosition getTextPosition() const = 0;
  // 0..15, +16 blinking; other bits are dropped.
  virtual void setTextColor(int color) = 0;
  // Exactly n characters at the position; "\n" goes to column 1 of the next row
  // and scrolls the window at its last row, "\r" to column 1.
  virtual void outChars(const char* s, std::size_t n) = 0;
  virtual TextWindow getTextWindow() const = 0;
  // Ignored unless 1 <= top <= bottom <= 43 and 1 <= left <= right <= 80; homes the position.
  virtual void setTextWindow(const TextWindow& w) = 0;
  // True when a key waits. May first wait, through the key-wait hook, for a
  // key, an edge, a stop request or the next tick (see setKeyWaitHook).
  virtual bool keyAvailable() = 0;
  // Next key code without echo; cursor and editing keys give 0, then the PC scan code.
  // Returns -1 when no key waits.
  virtual int readKey() = 0;
  // Blocks until a key arrives; -1 when the keyboard has ended, there is
  // none, or a stop has been requested (console/stop_request.h).
  virtual int waitKey() = 0;
  // The alert tone: a terminal bell, or a recorded tone in memory.
  virtual void alertTone(int hz) = 0;
  // Pushes pending output to the display.
  virtual void flush() = 0;
  // True when a person sees this console (a terminal).
  virtual bool isTerminal() const = 0;
  // The character and colour of one cell, absolute row 1..43, column 1..80.
  virtual char charAt(int row, int col) const = 0;
  virtual int colorAt(int row, int col) const = 0;
  virtual int backgroundAt(int row, int col) const = 0;
  // Gives the terminal back (once; later calls do nothing).
  virtual void close() = 0;
};

// Installs the program's console (replacing and closing any earlier one).
void installConsole(std::unique_ptr<Console> console);
// The active console, or nullptr before the screen is set up.
Console* activeConsole();
// Chooses and opens the console: the in-memory screen when the settings
// want no terminal or none can be opened, else ncurses on /dev/tty.
// Installs it.
Console& openConsole();
// False when the settings want no terminal: none is to be touched at all.
bool consoleWanted();

// Writes the 43 rows of a console as text lines (trailing blanks dropped).
void writeScreenDump(const Console& console, std::FILE* out);
// The rows of a console as one text, as writeScreenDump writes it.
std::string screenText(const Console& console);

// Ends the console at exit: writes the screen dump if set, then gives the
// terminal back. Safe to call more than once and from the shutdown path.
void restoreTerminal();

// What ended a key wait; the console reads the terminal only on kWaitKey.
enum KeyWaitActivity : int { kWaitEdge = 1, kWaitKey = 2, kWaitStop = 4 };

// keyAvailable's wait: as long as nothing is due, which only the platform knows.
constexpr int kWaitUntilDue = -1;

// Platform wait for a key or an edge: called by keyAvailable with the terminal's
// descriptor (-1 for none) and kWaitUntilDue, or else at most timeoutMs; returns
// when something may be ready, with the KeyWaitActivity bits of what is.
using KeyWaitHook = int (*)(int terminalFd, int timeoutMs);
// nullptr restores the default: a poll of the terminal alone, at most 1 ms for
// kWaitUntilDue (no wait in memory).
void setKeyWaitHook(KeyWaitHook hook);
KeyWaitHook keyWaitHook();

// Console operations on the active console. Before a console is installed
// the text operations go to standard output and the others do nothing.
int setVideoRows(int rows);
void restoreVideoMode();
void setCursorShape(CursorShape shape);
void setWrap(bool on);
int getBackgroundColor();
void setBackgroundColor(int color);
void clearScreen();
void setTextPosition(int row, int col);
TextPosition getTextPosition();
void setTextColor(int color);
void outText(const char* s);
void outChars(const char* s, std::size_t n);
TextWindow getTextWindow();
void setTextWindow(int top, int left, int bottom, int right);
void setTextWindow(const TextWindow& w);
int consolePrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void putChar(char c);
bool keyAvailable();
int readKey();
void alertTone(int hz);

}  // namespace ltr
