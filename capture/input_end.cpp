#include "capture/input_end.h"

#include <atomic>
#include <mutex>

#include "capture/platform_wait.h"

namespace ltr {

namespace {

struct EndState {
  std::atomic<bool> ended{false};
  std::mutex lock;
  std::string name;
};

EndState& endState() {
  static EndState* s = new EndState;  // capture threads may report at exit
  return *s;
}

}  // namespace

void noteInputEnded(const std::string& name) {
  EndState& s = endState();
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (s.ended.load(std::memory_order_relaxed)) return;
    s.name = name;
    s.ended.store(true, std::memory_order_release);
  }
  signalActivity();  // a loop waiting for edges looks again
}

std::string endedInput() {
  EndState& s = endState();
  if (!s.ended.load(std::memory_order_acquire)) return {};
  std::lock_guard<std::mutex> g(s.lock);
  return s.name;
}

void clearEndedInput() {
  EndState& s = endState();
  std::lock_guard<std::mutex> g(s.lock);
  s.ended.store(false, std::memory_order_release);
  s.name.clear();
}

std::string shortInputName(const std::string& prefix, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return prefix + (slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1));
}

}  // namespace ltr
