#include "capture/port_input_factory.h"

#include "capture/audio_input.h"
#include "capture/edge_replay_input.h"
#include "capture/iq_source.h"
#include "capture/no_input.h"
#include "capture/platform_notice.h"
#include "capture/serial_device_input.h"
#include "capture/tcp_input.h"

namespace ltr {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::unique_ptr<PortInput> makeInput(const std::string& value, const std::string& port,
                                     const CaptureSettings& settings) {
  if (value == "none") return std::make_unique<NoInput>("none");
  if (startsWith(value, "tcp:")) return makeTcpInput(port, value.substr(4));
  if (startsWith(value, "edges:")) return makeEdgeReplayInput(port, value.substr(6), settings.slicerPinMask);
  if (startsWith(value, "audio:")) return makeAudioInput(value.substr(6), settings);
  // An IQ source feeds the slicers of a site input, not one port's pins:
  // behind a COM port it is nothing attached, never a device path.
  if (isIqPortValue(value)) return std::make_unique<NoInput>(value + " (an IQ source: read by the site input)");
  return makeSerialDeviceInput(port, value);
}

}  // namespace

std::unique_ptr<PortInput> makePortInput(int portNumber, const CaptureSettings& settings) {
  const std::string& value = settings.portInput(portNumber);
  const std::string port = "COM" + std::to_string(portNumber);
  if (portNumber != settings.slicerPortNumber) return makeInput(value, port, settings);
  // The slicer's input that cannot be opened is a fatal error of the
  // slicer's set-up, which names it; a notice first would say it twice.
  NoticesKeptBack kept;
  auto in = makeInput(value, port, settings);
  if (in->openFailure().empty()) kept.say();
  return in;
}

}  // namespace ltr
