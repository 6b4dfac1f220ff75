// A live input's reading thread held to the wall clock: a file plays at the
// pace it was recorded, a pipe is read as it comes, a little ahead of its
// own sample clock rather than backing up.
#pragma once

#include <atomic>
#include <cstdint>

namespace ltr {

class LivePace {
 public:
  // The program's clock at the input's time 0; a pipe that stalled moves it on.
  void start(std::uint64_t counts) { base_ = counts; }
  std::uint64_t base() const { return base_; }
  // Samples a source lost: the input's time moves on by them.
  void skip(std::uint64_t counts) { base_ += counts; }

  // Sleeps until the wall clock has caught up with `taken`, the input's
  // time (timer counts) read so far; returns early once `stopping` is set.
  // `pipe`: the samples come as they are made (standard input), not from a
  // file that could be read at any speed.
  void hold(std::uint64_t taken, bool pipe, const std::atomic<bool>& stopping);

 private:
  std::uint64_t base_ = 0;
};

}  // namespace ltr
