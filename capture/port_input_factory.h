// What stands behind each COM port, made from the capture settings.
#pragma once

#include <memory>
#include <string>

#include "capture/capture_settings.h"
#include "capture/port_input.h"

namespace ltr {

// The port's value in the settings: a device path, "tcp:HOST:PORT",
// "edges:FILE", "audio:FILE", "none"; an IQ source's value ("iq:FILE",
// "rtltcp:HOST:PORT", ...) stands for nothing attached here. A device or peer that cannot be used
// gives an input that says so once (platformNotice) and then behaves as
// nothing attached.
std::unique_ptr<PortInput> makePortInput(int portNumber, const CaptureSettings& settings);

}  // namespace ltr
