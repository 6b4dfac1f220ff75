#include "capture/platform_notice.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "console/plain_text.h"

namespace ltr {

namespace {

struct NoticeState {
  std::mutex lock;
  std::function<void(const std::string&)> handler;
  std::vector<std::string> kept;
  bool holding = false;
  std::vector<std::string> held;
  std::string newest;
  std::atomic<unsigned> count{0};
};

NoticeState& notices() {
  static NoticeState* s = new NoticeState;  // capture threads may report at exit
  return *s;
}

thread_local std::vector<std::string>* tKeptBack = nullptr;

}  // namespace

void platformNotice(const std::string& text, bool onScreen) {
  if (tKeptBack != nullptr) {
    if (tKeptBack->size() < 100) tKeptBack->push_back(text);
    return;
  }
  NoticeState& s = notices();
  std::function<void(const std::string&)> h;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.kept.size() < 100) s.kept.push_back(text);
    if (!onScreen) {
      s.newest = text;
      s.count.fetch_add(1, std::memory_order_release);
    }
    if (s.holding) {
      if (s.held.size() < 100) s.held.push_back(text);
      return;
    }
    h = s.handler;
  }
  if (h)
    h(text);
  else
    std::fprintf(stderr, "%s\n", escapeControls(text).c_str());
}

void setNoticeHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> g(notices().lock);
  notices().handler = std::move(handler);
}

void holdNotices() {
  std::lock_guard<std::mutex> g(notices().lock);
  notices().holding = true;
}

void printHeldNotices(std::FILE* out) {
  NoticeState& s = notices();
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.holding = false;
    held.swap(s.held);
  }
  for (const std::string& t : held) std::fprintf(out, "%s\n", escapeControls(t).c_str());
  std::fflush(out);
}

// Only the outermost one keeps; an inner one leaves the notices to it.
NoticesKeptBack::NoticesKeptBack() : outer_(nullptr) {
  if (tKeptBack != nullptr) return;
  tKeptBack = &kept_;
  outer_ = this;
}

NoticesKeptBack::~NoticesKeptBack() {
  if (outer_ == this) tKeptBack = nullptr;
}

void NoticesKeptBack::say() {
  if (outer_ != this) return;
  tKeptBack = nullptr;
  outer_ = nullptr;
  for (const std::string& t : kept_) platformNotice(t);
  kept_.clear();
}

unsigned platformNoticeCount() { return notices().count.load(std::memory_order_acquire); }

std::string newestPlatformNotice() {
  std::lock_guard<std::mutex> g(notices().lock);
  return notices().newest;
}

std::vector<std::string> platformNotices() {
  std::lock_guard<std::mutex> g(notices().lock);
  return notices().kept;
}

}  // namespace ltr
