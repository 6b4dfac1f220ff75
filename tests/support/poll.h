// Waiting for something a test can observe: checked again and again until
// it holds or the deadline passes, never a fixed sleep.
#pragma once

#include <chrono>
#include <thread>

namespace ltr::testing {

using namespace std::chrono_literals;

// True as soon as `done()` is; false if it still is not at the deadline.
template <class Done>
bool pollUntil(Done&& done, std::chrono::milliseconds deadline,
               std::chrono::milliseconds every = 10ms) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace ltr::testing
