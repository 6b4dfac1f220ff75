#include "app/startup.h"

#include <cstdlib>

#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_notice.h"
#include "app/signals.h"
#include "config/environment.h"
#include "config/help.h"
#include "console/colors.h"
#include "console/console.h"
#include "console/fatal.h"
#include "scanner/scanner.h"

namespace ltr {

namespace {

void shutdownAtExit() { Startup::instance().shutdown(); }

void printNoticesAtExit() { printHeldNotices(stderr); }

// A full-screen terminal wipes what the inputs report on standard error
// while it is up; say it again once the terminal is back. Registered before
// the shutdown handler, so it runs after it.
void holdNoticesWhileOnScreen() {
  const Console* c = activeConsole();
  if (c == nullptr || !c->isTerminal()) return;
  holdNotices();
  std::atexit(&printNoticesAtExit);
}

// Mode 2 with the full count: the count falls by one per timer clock, which
// the slicer's time stamps rely on.
void setTimerMode2() {
  outPort(0x43, 0x34);
  outPort(0x40, 0x00);
  outPort(0x40, 0x00);
}

}  // namespace

Startup& Startup::instance() {
  static Startup s;
  return s;
}

void Startup::run(int argc, char** argv, const ProgramProfile& profile) {
  profile_ = &profile;
  if (argc > 1) showHelp(argv[0] != nullptr ? argv[0] : profile.name);
  readEnvironment();
  setUpScreen();
  holdNoticesWhileOnScreen();
  ScannerSettingsInput in;
  in.readScanPort = profile.readsScannerPort;
  in.markColor = screenColors().quietColor;
  objects_ = createScannerObjects(in, scannerText_);
  setUpSlicer(objects_.port);
  registerShutdown();
  profile.mainLoop();
}

void Startup::adopt(const ScannerObjects& objects, const ProgramProfile* profile) {
  objects_ = objects;
  profile_ = profile;
  shutdownDone_ = false;
}

void Startup::registerShutdown() {
  std::atexit(&shutdownAtExit);
  setShutdownHook(&shutdownAtExit);
  installTerminationSignals();
  setTimerMode2();
}

void Startup::releaseScanner() {
  if (objects_.scanner == nullptr) return;
  objects_.scanner->release();
  delete objects_.scanner;
  objects_.scanner = nullptr;
}

void Startup::releasePorts() {
  SlicerCapture& capture = slicerCapture();
  comport* slicer = capture.slicerPort;
  if (slicer != nullptr) {
    if (objects_.port != nullptr && objects_.port != slicer) delete objects_.port;
    objects_.port = nullptr;
    slicer->setInterruptEnable(0);
    slicer->setIrqEnabled(0);
    slicer->restoreVector();
    delete slicer;
    capture.slicerPort = nullptr;
  } else if (objects_.port != nullptr) {
    delete objects_.port;
    objects_.port = nullptr;
  }
  ioSpace().stopInputs();
  closeEdgeRecording();
}

void Startup::shutdown() {
  if (shutdownDone_) return;
  shutdownDone_ = true;
  if (profile_ != nullptr && profile_->shutdownHook != nullptr) profile_->shutdownHook();
  releaseScanner();
  releasePorts();
  restoreScreen();
  restoreTerminal();
}

void registerShutdown() { Startup::instance().registerShutdown(); }
void shutdown() { Startup::instance().shutdown(); }

}  // namespace ltr
