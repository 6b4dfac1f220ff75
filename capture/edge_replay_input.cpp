#include "capture/edge_replay_input.h"

#include <chrono>

#include "capture/input_end.h"
#include "capture/no_input.h"
#include "capture/platform_notice.h"
#include "capture/platform_wait.h"

namespace ltr {

EdgeReplayInput::EdgeReplayInput(std::string portName, std::string path, std::uint8_t pinMask,
                                 Pace pace)
    : portName_(std::move(portName)), path_(std::move(path)), mask_(pinMask), pace_(pace) {
  usable_ = reader_.open(path_, failure_);
  if (!usable_) platformNotice(portName_ + ": edges:" + failure_);
}

EdgeReplayInput::~EdgeReplayInput() { stop(); }

std::string EdgeReplayInput::describe() const {
  return "edges:" + path_ + " (" + std::to_string(reader_.entries()) + " edges, " +
         std::to_string(reader_.malformed()) + " malformed lines skipped)";
}

void EdgeReplayInput::reportEnd() {
  if (!reader_.readError().empty()) platformNotice(portName_ + ": edges:" + reader_.readError());
  if (reader_.malformed() > 0)
    platformNotice(portName_ + ": " + describe());
}

bool EdgeReplayInput::peekNext(std::uint64_t& counts) {
  if (!usable_ || ended_) return false;
  if (!pending_) {
    if (!reader_.next(next_)) {
      ended_ = true;
      reportEnd();
      return false;
    }
    at_ += next_.interval;
    pending_ = true;
  }
  counts = at_;
  return true;
}

void EdgeReplayInput::deliverNext(ModemLines& lines) {
  if (!pending_) return;
  pending_ = false;
  lines.modemInputs(mask_, next_.level ? mask_ : 0, at_);
}

void EdgeReplayInput::start(ModemLines& lines) {
  if (pace_ != Pace::real || !usable_ || thread_.joinable()) return;
  const std::uint64_t base = platformClock().counts();
  thread_ = std::thread([this, &lines, base] { run(lines, base); });
}

void EdgeReplayInput::run(ModemLines& lines, std::uint64_t base) {
  const PlatformClock& clock = platformClock();
  std::uint64_t at = base;
  EdgeLogEntry e;
  while (reader_.next(e)) {
    at += e.interval;
    const timespec due = clock.monotonicAt(at);
    const auto when = std::chrono::steady_clock::time_point(
        std::chrono::seconds(due.tv_sec) + std::chrono::nanoseconds(due.tv_nsec));
    {
      std::unique_lock<std::mutex> g(lock_);
      if (wake_.wait_until(g, when, [this] { return stopping_; })) return;
    }
    lines.modemInputs(mask_, e.level ? mask_ : 0, at);
    signalActivity();
  }
  reportEnd();
  noteInputEnded(shortInputName("edges:", path_));
}

void EdgeReplayInput::stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<PortInput> makeEdgeReplayInput(const std::string& portName,
                                               const std::string& path, std::uint8_t pinMask) {
  auto in = std::make_unique<EdgeReplayInput>(portName, path, pinMask, platformClock().pace());
  if (!in->usable()) return std::make_unique<NoInput>("edges:" + path + " (cannot be read)", "edges:" + in->failure());
  return in;
}

}  // namespace ltr
