// Nothing attached: bytes sent vanish, the modem inputs never change.
#pragma once

#include <string>

#include "capture/port_input.h"

namespace ltr {

class NoInput : public PortInput {
 public:
  explicit NoInput(std::string what, std::string failure = {})
      : what_(std::move(what)), failure_(std::move(failure)) {}
  std::string describe() const override { return what_; }
  std::string openFailure() const override { return failure_; }
  bool attached() const override { return false; }

 private:
  std::string what_;
  std::string failure_;
};

}  // namespace ltr
