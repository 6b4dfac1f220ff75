#include "capture/port_input_factory.h"

#include <cstdlib>

#include "capture/audio_input.h"
#include "capture/edge_replay_input.h"
#include "capture/no_input.h"
#include "capture/serial_device_input.h"
#include "capture/tcp_input.h"

namespace ltr {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string portInputValue(int portNumber) {
  const std::string key = "TRACKCOM" + std::to_string(portNumber);
  const char* v = std::getenv(key.c_str());
  if (v != nullptr && *v != '\0') return v;
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

bool isFileInputValue(const std::string& value) {
  return startsWith(value, "edges:") || startsWith(value, "audio:");
}

std::unique_ptr<PortInput> makePortInput(int portNumber, const std::string& value) {
  const std::string port = "COM" + std::to_string(portNumber);
  if (value == "none") return std::make_unique<NoInput>("none");
  if (startsWith(value, "tcp:")) return makeTcpInput(port, value.substr(4));
  if (startsWith(value, "edges:")) return makeEdgeReplayInput(port, value.substr(6));
  if (startsWith(value, "audio:")) return makeAudioInput(value.substr(6));
  return makeSerialDeviceInput(port, value);
}

}  // namespace ltr
