#include "capture/platform_notice.h"

#include <cstdio>
#include <mutex>

namespace ltr {

namespace {

struct NoticeState {
  std::mutex lock;
  std::function<void(const std::string&)> handler;
  std::vector<std::string> kept;
};

NoticeState& notices() {
  static NoticeState* s = new NoticeState;  // capture threads may report at exit
  return *s;
}

}  // namespace

void platformNotice(const std::string& text) {
  NoticeState& s = notices();
  std::function<void(const std::string&)> h;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.kept.size() < 100) s.kept.push_back(text);
    h = s.handler;
  }
  if (h)
    h(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void setNoticeHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> g(notices().lock);
  notices().handler = std::move(handler);
}

std::vector<std::string> platformNotices() {
  std::lock_guard<std::mutex> g(notices().lock);
  return notices().kept;
}

}  // namespace ltr
