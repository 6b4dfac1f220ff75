// TRACKCOM1..4: what stands behind each COM port.
#pragma once

#include <memory>
#include <string>

#include "capture/port_input.h"

namespace ltr {

// Default /dev/ttyS0 .. /dev/ttyS3.
std::string portInputValue(int portNumber);

// A device path, "tcp:HOST:PORT", "edges:FILE", "none". A device or peer
// that cannot be used gives an input that says so once (platformNotice)
// and then behaves as nothing attached.
std::unique_ptr<PortInput> makePortInput(int portNumber, const std::string& value);

// The values that are files (driven by the virtual clock at fast pace).
bool isFileInputValue(const std::string& value);

}  // namespace ltr
