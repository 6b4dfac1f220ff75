// Nothing attached: bytes sent vanish, the modem inputs never change.
#pragma once

#include <string>

#include "capture/port_input.h"

namespace ltr {

class NoInput : public PortInput {
 public:
  explicit NoInput(std::string what) : what_(std::move(what)) {}
  std::string describe() const override { return what_; }

 private:
  std::string what_;
};

}  // namespace ltr
