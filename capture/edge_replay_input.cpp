#include "capture/edge_replay_input.h"

#include "capture/input_end.h"
#include "capture/no_input.h"
#include "capture/platform_notice.h"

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
      if (pace_ == Pace::real) noteInputEnded(shortInputName("edges:", path_));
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

void EdgeReplayInput::start(ModemLines&) {
  if (pace_ != Pace::real || !usable_ || playing_ || ended_) return;
  at_ = platformClock().counts();
  playing_ = true;
}

void EdgeReplayInput::stop() { playing_ = false; }

std::unique_ptr<PortInput> makeEdgeReplayInput(const std::string& portName,
                                               const std::string& path, std::uint8_t pinMask) {
  auto in = std::make_unique<EdgeReplayInput>(portName, path, pinMask, platformClock().pace());
  if (!in->usable()) return std::make_unique<NoInput>("edges:" + path + " (cannot be read)", "edges:" + in->failure());
  return in;
}

}  // namespace ltr
