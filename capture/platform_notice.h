// One-line reports of the platform ("COM1: /dev/ttyUSB0: No such file or
// directory"). They go to standard error unless a handler is installed or
// they are held; every notice is also kept for the screens.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ltr {

// `onScreen`: the caller has said it on the screen its own way already.
void platformNotice(const std::string& text, bool onScreen = false);
void setNoticeHandler(std::function<void(const std::string&)> handler);
std::vector<std::string> platformNotices();
// How many notices not on the screen yet have been said so far (cheap, for
// a loop that shows the newest on screen while it runs), and the newest.
unsigned platformNoticeCount();
std::string newestPlatformNotice();

// While a full-screen terminal owns standard error, a notice written there
// is wiped by the next redraw: hold them, and print the held ones (once)
// when the terminal has been given back.
void holdNotices();
void printHeldNotices(std::FILE* out);

// While one lives, notices said on this thread are kept back in it; say()
// passes them on, otherwise they are dropped (the caller says the same
// thing another way, such as a fatal error).
class NoticesKeptBack {
 public:
  NoticesKeptBack();
  ~NoticesKeptBack();
  NoticesKeptBack(const NoticesKeptBack&) = delete;
  NoticesKeptBack& operator=(const NoticesKeptBack&) = delete;
  void say();

 private:
  std::vector<std::string> kept_;
  NoticesKeptBack* outer_;  // this, when it is the one keeping
};

}  // namespace ltr
