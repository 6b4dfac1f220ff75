// Shared helpers of the capture tests: no real device behind any port
// unless a test attaches one, a recording input, a scripted count source.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "capture/capture_settings.h"
#include "capture/com_port_name.h"
#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/no_input.h"
#include "capture/platform_clock.h"
#include "capture/port_input.h"
#include "capture/port_input_factory.h"

namespace ltr::test {

// Settings with nothing behind any port.
inline CaptureSettings noDeviceSettings() {
  CaptureSettings s;
  for (std::string& v : s.portInputs) v = "none";
  return s;
}

// Settings for the slicer from the keys' texts (null: unset), as the settings
// reader parses them, with nothing behind any port.
inline CaptureSettings slicerSettings(const char* pin, const char* port, const char* mode) {
  CaptureSettings s = noDeviceSettings();
  s.slicerPinMask = slicerPinFromText(pin, &s.slicerPinText);
  s.slicerPortNumber = comPortFromText(port, s.slicerPortEnv);
  s.slicerInvert = slicerInvertFromText(mode, &s.slicerModeEnv);
  return s;
}

// The input of port `n` made from `value` as its setting.
inline std::unique_ptr<PortInput> inputFor(int n, const std::string& value, CaptureSettings s = noDeviceSettings()) {
  s.portInputs[static_cast<std::size_t>(n - 1)] = value;
  return makePortInput(n, s);
}

inline void noDevicesBehindPorts() { ioSpace().configure(noDeviceSettings()); }

class RecordingInput : public PortInput {
 public:
  std::string describe() const override { return "recording"; }
  void setLineFormat(const LineFormat& f) override { formats.push_back(f); }
  void setModemControl(std::uint8_t mcr) override { mcrs.push_back(mcr); }
  void transmit(std::uint8_t b) override { bytes.push_back(b); }
  void start(ModemLines& l) override { started = &l; }

  std::vector<LineFormat> formats;
  std::vector<std::uint8_t> mcrs;
  std::vector<std::uint8_t> bytes;
  ModemLines* started = nullptr;
};

// Hands out the given counts one read at a time, then repeats the last.
class ScriptedCounts : public CountSource {
 public:
  explicit ScriptedCounts(std::deque<std::uint64_t> v) : values(std::move(v)) {}
  std::uint64_t counts() override {
    if (values.size() > 1) {
      const std::uint64_t c = values.front();
      values.pop_front();
      return c;
    }
    return values.empty() ? 0 : values.front();
  }
  std::deque<std::uint64_t> values;
};

// Puts a fresh recording input behind `port` and gives it back.
inline RecordingInput* attachRecording(int port) {
  auto in = std::make_unique<RecordingInput>();
  RecordingInput* p = in.get();
  ioSpace().attach(port, std::move(in));
  return p;
}

// Puts nothing behind `port` again when the test leaves its scope, however
// it leaves: an input's capture thread is joined there. Declare it after
// whatever that thread uses (a fake, a pseudo-terminal), so that it goes first.
class AttachedInput {
 public:
  AttachedInput(int port, std::unique_ptr<PortInput> in) : port_(port) { ioSpace().attach(port, std::move(in)); }
  ~AttachedInput() { ioSpace().attach(port_, std::make_unique<NoInput>("none")); }
  AttachedInput(const AttachedInput&) = delete;
  AttachedInput& operator=(const AttachedInput&) = delete;

 private:
  int port_;
};

// Undoes setUpSlicer at the end of the scope: the slicer's port gives up
// its interrupt and is deleted. Declare it after the AttachedInput.
class SlicerInUse {
 public:
  explicit SlicerInUse(const CaptureSettings& settings) { setUpSlicer(nullptr, settings); }
  ~SlicerInUse() {
    SlicerCapture& sc = slicerCapture();
    if (sc.slicerPort) {
      sc.slicerPort->setIrqEnabled(0);
      sc.slicerPort->restoreVector();
      if (sc.ownsPort) delete sc.slicerPort;
    }
    sc.slicerPort = nullptr;
    sc.ownsPort = false;
  }
  SlicerInUse(const SlicerInUse&) = delete;
  SlicerInUse& operator=(const SlicerInUse&) = delete;
};

// Puts the platform clock back to its defaults at the end of the scope, so
// the next test finds its own pace.
class ClockReloadedAtEnd {
 public:
  ClockReloadedAtEnd() = default;
  ~ClockReloadedAtEnd() { configurePlatformClock(CaptureSettings{}); }
  ClockReloadedAtEnd(const ClockReloadedAtEnd&) = delete;
  ClockReloadedAtEnd& operator=(const ClockReloadedAtEnd&) = delete;
};

}  // namespace ltr::test
