// Shared helpers of the capture tests: no real device behind any port
// unless a test attaches one, a recording input, a scripted count source.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/no_input.h"
#include "capture/platform_clock.h"
#include "capture/port_input.h"

namespace ltr::test {

inline void noDevicesBehindPorts() {
  for (int n = 1; n <= 4; ++n) setenv(("TRACKCOM" + std::to_string(n)).c_str(), "none", 1);
}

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
  SlicerInUse() { setUpSlicer(nullptr); }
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

// Reloads the platform clock from the environment at the end of the scope,
// so the next test finds its own pace. Declare it before the test's Env
// guards: it must run after they have put the environment back.
class ClockReloadedAtEnd {
 public:
  ClockReloadedAtEnd() = default;
  ~ClockReloadedAtEnd() { reloadPlatformClock(); }
  ClockReloadedAtEnd(const ClockReloadedAtEnd&) = delete;
  ClockReloadedAtEnd& operator=(const ClockReloadedAtEnd&) = delete;
};

class Env {
 public:
  Env(const char* key, const char* value) : key_(key) {
    if (const char* old = std::getenv(key)) {
      had_ = true;
      old_ = old;
    }
    if (value) setenv(key, value, 1); else unsetenv(key);
  }
  ~Env() {
    if (had_) setenv(key_.c_str(), old_.c_str(), 1); else unsetenv(key_.c_str());
  }

 private:
  std::string key_, old_;
  bool had_ = false;
};

}  // namespace ltr::test
