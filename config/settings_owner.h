// The one owner of the settings: reads them once at start-up, hands each
// lower layer its part, and is the only way to change one while the
// program runs (the tracker's menus).
#pragma once

#include <cstdint>

#include "config/settings.h"

namespace ltr {

struct SlicerCapture;

class SettingsOwner {
 public:
  // Every key, once (readSettings); the console's part and the colours
  // take effect at once. An output file named twice, or naming `logName`,
  // is written once only (refuseSharedOutputs).
  void read(bool readsScannerPort, const char* logName = nullptr);
  // Settings made by hand (tests); applied as read() applies them.
  void adopt(const Settings& settings);

  const Settings& get() const { return settings_; }

  // The screen set-up of start-up and its undoing at shutdown; the rows
  // obtained and the background found are kept here.
  void setUpScreen();
  void restoreScreen() const;

  // What stands behind the ports and the pace of time; before any port is
  // made.
  void applyCapture() const;

  // Run-time changes: the setting and the capture that uses it.
  void setSlicerPin(std::uint8_t mask, SlicerCapture& capture);
  void setSlicerInvert(bool invert, SlicerCapture& capture);

 private:
  void applyConsole() const;

  Settings settings_;
};

}  // namespace ltr
