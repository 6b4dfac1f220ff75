#include "config/settings_owner.h"

#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"
#include "config/environment.h"
#include "config/output_files.h"
#include "config/settings_reader.h"

namespace ltr {

namespace {

struct PinName {
  std::uint8_t mask;
  const char* text;
};
constexpr PinName kPinNames[] = {{kMsrCts, "wantCTS"}, {kMsrDsr, "wantDSR"}, {kMsrDcd, "wantDCD"}};

}  // namespace

void SettingsOwner::read(bool readsScannerPort, const char* logName) {
  settings_ = readSettings(readsScannerPort);
  refuseSharedOutputs(settings_, logName);
  refuseProgramFiles(settings_);
  applyConsole();
}

void SettingsOwner::adopt(const Settings& settings) {
  settings_ = settings;
  applyConsole();
}

void SettingsOwner::applyConsole() const {
  configureConsole(settings_.console);
  screenColors() = settings_.colors;
}

void SettingsOwner::setUpScreen() { ltr::setUpScreen(settings_.program, settings_.colors); }

void SettingsOwner::restoreScreen() const { ltr::restoreScreen(settings_.program); }

void SettingsOwner::applyCapture() const {
  ioSpace().configure(settings_.capture);
  configurePlatformClock(settings_.capture);
}

void SettingsOwner::setSlicerPin(std::uint8_t mask, SlicerCapture& capture) {
  for (const PinName& p : kPinNames) {
    if (p.mask != mask) continue;
    settings_.capture.slicerPinMask = mask;
    settings_.capture.slicerPinText = p.text;
    capture.slicerPinMask.store(mask);
    capture.slicerPinText = p.text;
    return;
  }
}

void SettingsOwner::setSlicerInvert(bool invert, SlicerCapture& capture) {
  settings_.capture.slicerInvert = invert ? 1 : 0;
  settings_.capture.slicerModeEnv = invert ? "INVERT" : "NORMAL";
  capture.slicerInvert = settings_.capture.slicerInvert;
  capture.slicerModeEnv = settings_.capture.slicerModeEnv;
}

}  // namespace ltr
