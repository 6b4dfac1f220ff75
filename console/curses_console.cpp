#include "console/curses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "console/stop_request.h"

namespace ltr {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in curses numbers.
constexpr std::array<short, 8> kPcToCurses = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct KeyMap {
  int curses;
  int scan;
};

// Cursor and editing keys as the PC keyboard reports them after a 0.
constexpr std::array<KeyMap, 20> kExtendedKeys = {{
    {KEY_UP, 72},     {KEY_DOWN, 80},   {KEY_LEFT, 75},   {KEY_RIGHT, 77},  {KEY_IC, 82},
    {KEY_DC, 83},     {KEY_HOME, 71},   {KEY_END, 79},    {KEY_PPAGE, 73},  {KEY_NPAGE, 81},
    {KEY_F(1), 59},   {KEY_F(2), 60},   {KEY_F(3), 61},   {KEY_F(4), 62},   {KEY_F(5), 63},
    {KEY_F(6), 64},   {KEY_F(7), 65},   {KEY_F(8), 66},   {KEY_F(9), 67},   {KEY_F(10), 68},
}};

// The blocking waits look again this often; a resize is only seen at a look.
constexpr int kIdlePollMs = 200;

}  // namespace

struct CursesConsole::Impl {
  SCREEN* screen = nullptr;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  int fd = -1;
  bool colors16 = false;
  bool hasColors = false;
  std::array<short, 256> pairs{};
  int nextPair = 1;
  bool closed = false;
  bool suspended = false;
  // The terminal went away (its reads end or fail): a hang-up, whether or
  // not the signal came.
  bool gone = false;
  int emptyReads = 0;
  // While suspended the keys are read without curses, one at a time and
  // unechoed, so that any key answers a plain report; shellModes puts the
  // terminal back as the report left it.
  bool plainKeys = false;
  termios shellModes{};
  int cursorRow = -1, cursorCol = -1;

  short cursesColor(int pc) const {
    const short base = kPcToCurses[static_cast<std::size_t>(pc & 7)];
    return static_cast<short>((colors16 && (pc & 8)) ? base + 8 : base);
  }

  int pairFor(int fg, int bg) {
    const std::size_t key = static_cast<std::size_t>((fg & 15) * 16 + (bg & 15));
    if (pairs[key] != 0) return pairs[key];
    if (nextPair >= COLOR_PAIRS || nextPair > 255) return 0;
    const short id = static_cast<short>(nextPair++);
    init_pair(id, cursesColor(fg), cursesColor(bg));
    pairs[key] = id;
    return id;
  }

  chtype attrFor(const ScreenCell& c) {
    chtype a = A_NORMAL;
    if (hasColors) a |= static_cast<chtype>(COLOR_PAIR(pairFor(c.color & 15, c.background)));
    if (!colors16 && (c.color & 8)) a |= A_BOLD;
    if (c.color & 16) a |= A_BLINK;
    return a;
  }
};

std::unique_ptr<CursesConsole> CursesConsole::open() {
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (impl->fd < 0) return nullptr;
  const int outFd = ::dup(impl->fd);
  impl->in = ::fdopen(impl->fd, "r");
  impl->out = outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
  if (impl->in == nullptr || impl->out == nullptr) {
    if (impl->in) std::fclose(impl->in); else ::close(impl->fd);
    if (impl->out) std::fclose(impl->out); else if (outFd >= 0) ::close(outFd);
    return nullptr;
  }
  impl->screen = newterm(nullptr, impl->out, impl->in);
  if (impl->screen == nullptr) {
    std::fclose(impl->in);
    std::fclose(impl->out);
    return nullptr;
  }
  set_term(impl->screen);
  // cbreak, not raw: Ctrl-C still raises SIGINT, which ends the program through shutdown.
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(25);
  if (has_colors()) {
    start_color();
    impl->hasColors = true;
    impl->colors16 = COLORS >= 16;
  }
  return std::unique_ptr<CursesConsole>(new CursesConsole(std::move(impl)));
}

CursesConsole::CursesConsole(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CursesConsole::~CursesConsole() { close(); }

int CursesConsole::setVideoRows(int rows) {
  if (rows <= 0 || impl_->closed || LINES < 1) return 0;
  int got = LINES < rows ? LINES : rows;
  if (got > kScreenRows) got = kScreenRows;
  return got;
}

void CursesConsole::restoreVideoMode() {
  if (impl_->closed || impl_->suspended) return;
  // What was drawn before stays in curses' copy for the redraw; only output
  // made after this brings the full screen back.
  render();
  endwin();
  impl_->suspended = true;
}

void CursesConsole::enterPlainKeys() {
  if (impl_->plainKeys || ::tcgetattr(impl_->fd, &impl_->shellModes) != 0) return;
  termios t = impl_->shellModes;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(impl_->fd, TCSANOW, &t) == 0) impl_->plainKeys = true;
}

void CursesConsole::leavePlainKeys() {
  if (!impl_->plainKeys) return;
  impl_->plainKeys = false;
  (void)::tcsetattr(impl_->fd, TCSANOW, &impl_->shellModes);
}

void CursesConsole::setCursorShape(CursorShape shape) {
  if (impl_->closed) return;
  curs_set(shape == CursorShape::hidden ? 0 : shape == CursorShape::underline ? 1 : 2);
}

void CursesConsole::render() {
  const int rows = LINES < kScreenRows ? LINES : kScreenRows;
  const int cols = COLS < kScreenColumns ? COLS : kScreenColumns;
  for (int r = 1; r <= rows; ++r) {
    if (!rowDirty(r)) continue;
    for (int c = 1; c <= cols; ++c) {
      const ScreenCell& cl = cell(r, c);
      const unsigned char ch = static_cast<unsigned char>(cl.ch);
      const chtype glyph = (ch >= 32 && ch < 127) ? ch : ' ';
      mvaddch(r - 1, c - 1, glyph | impl_->attrFor(cl));
    }
  }
  clearDirty();
}

void CursesConsole::flush() {
  if (impl_->closed) return;
  const TextPosition p = getTextPosition();
  const TextWindow w = getTextWindow();
  const int cursorRow = w.top + p.row - 2, cursorCol = w.left + p.col - 2;
  // A plain report stays on the terminal until something new is drawn.
  if (impl_->suspended && !anyDirty()) return;
  // The loops flush on every pass; an unchanged screen costs nothing.
  if (!anyDirty() && !impl_->suspended && cursorRow == impl_->cursorRow && cursorCol == impl_->cursorCol)
    return;
  impl_->cursorRow = cursorRow;
  impl_->cursorCol = cursorCol;
  render();
  if (impl_->suspended) {
    impl_->suspended = false;
    impl_->plainKeys = false;  // curses sets its own modes again on refresh
    clearok(curscr, TRUE);
  }
  move(cursorRow, cursorCol);
  refresh();
}

void CursesConsole::terminalGone() {
  if (impl_->gone) return;
  impl_->gone = true;
  noteStopRequest(SIGHUP);
}

// A readable terminal that gives nothing this many times in a row has ended.
constexpr int kEmptyReadsAtEnd = 64;

void CursesConsole::takeKeys() {
  // Every getch reads the terminal; ask the kernel first. takeKeys always
  // drains curses' own queue, so nothing waits there unseen.
  pollfd ready{impl_->fd, POLLIN, 0};
  if (impl_->gone) return;
  if (::poll(&ready, 1, 0) <= 0) {
    impl_->emptyReads = 0;
    return;
  }
  if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    terminalGone();
    return;
  }
  for (bool first = true;; first = false) {
    const int k = getch();
    if (k == ERR) {
      if (first && ++impl_->emptyReads >= kEmptyReadsAtEnd) terminalGone();
      return;
    }
    impl_->emptyReads = 0;
    if (k == KEY_RESIZE) {
      markAllDirty();
      clearok(curscr, TRUE);
      impl_->cursorRow = -1;
      continue;
    }
    pushKey(k);
  }
}

void CursesConsole::pushKey(int k) {
  for (const KeyMap& m : kExtendedKeys) {
    if (m.curses == k) {
      keys_.push_back(0);
      keys_.push_back(m.scan);
      return;
    }
  }
  if (k == KEY_ENTER || k == '\n') keys_.push_back('\r');
  else if (k == KEY_BACKSPACE || k == 127) keys_.push_back(8);
  else if (k >= 0 && k < 256) keys_.push_back(k);
}

void CursesConsole::takePlainKeys() {
  pollfd ready{impl_->fd, POLLIN, 0};
  if (impl_->gone || ::poll(&ready, 1, 0) <= 0) return;
  if (!(ready.revents & POLLIN)) {
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) terminalGone();
    return;
  }
  unsigned char buf[64];
  const ssize_t n = ::read(impl_->fd, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) terminalGone();
  for (ssize_t i = 0; i < n; ++i) pushKey(buf[i]);
}

int CursesConsole::waitForActivity() {
  if (KeyWaitHook hook = keyWaitHook()) return hook(impl_->fd, kWaitUntilDue);
  pollfd p{impl_->fd, POLLIN, 0};
  return ::poll(&p, 1, 1) > 0 ? kWaitKey : 0;
}

bool CursesConsole::pollKeys(bool wait) {
  if (!keys_.empty()) return true;
  // Curses' reads would bring the full screen back over a plain report.
  const bool plain = impl_->suspended;
  if (plain) enterPlainKeys();
  // takeKeys leaves nothing in curses' own queue, so a quiet descriptor
  // means no key: the terminal is read only when the wait says so.
  if (!wait || (waitForActivity() & kWaitKey) != 0) {
    if (plain) takePlainKeys();
    else takeKeys();
  }
  return !keys_.empty();
}

bool CursesConsole::keyAvailable() {
  if (impl_->closed || impl_->gone) return false;
  flush();
  return pollKeys(true);
}

int CursesConsole::readKey() {
  if (impl_->closed) return -1;
  if (!pollKeys(false)) return -1;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

int CursesConsole::waitKey() {
  if (impl_->closed) return -1;
  if (impl_->suspended) return waitPlainKey();
  flush();
  while (keys_.empty()) {
    short revents = 0;
    // A termination signal ends the wait so that shutdown can run.
    if (!waitInputOrStop(impl_->fd, kIdlePollMs, revents)) return -1;
    takeKeys();
    if (!keys_.empty()) break;
    // A hung-up terminal never delivers the key.
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
  }
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

// While a plain report is on the terminal, read the terminal without curses:
// curses' own reads would bring the full screen back over the report.
int CursesConsole::waitPlainKey() {
  if (!keys_.empty()) {
    const int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  for (;;) {
    short revents = 0;
    if (!waitInputOrStop(impl_->fd, kIdlePollMs, revents)) return -1;
    if (revents & POLLIN) {
      unsigned char c = 0;
      if (::read(impl_->fd, &c, 1) != 1) return -1;
      return c;
    }
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) return -1;
  }
}

void CursesConsole::alertTone(int hz) {
  if (hz > 0 && !impl_->closed) beep();
}

void CursesConsole::onBell() {
  if (!impl_->closed) beep();
}

void CursesConsole::close() {
  if (impl_->closed) return;
  impl_->closed = true;
  curs_set(1);
  // Once suspended, a second endwin would move the cursor back to where the
  // full screen was entered, and later plain lines would overwrite earlier ones.
  if (impl_->suspended) leavePlainKeys();
  else endwin();
  delscreen(impl_->screen);
  impl_->screen = nullptr;
  std::fclose(impl_->in);
  std::fclose(impl_->out);
  impl_->fd = -1;
}

}  // namespace ltr
