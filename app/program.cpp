#include "app/program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/band_search.h"
#include "app/iq_channels.h"
#include "app/signals.h"
#include "capture/capture_fatal.h"
#include "capture/comport.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "app/voice_fanout.h"
#include "capture/iq_site_input.h"
#include "capture/iq_source.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "capture/platform_wait.h"
#include "capture/site_input.h"
#include "config/file_lock.h"
#include "config/help.h"
#include "config/safe_save.h"
#include "config/settings_reader.h"
#include "console/console.h"
#include "console/fatal.h"
#include "console/write_failure.h"
#include "decode/decoder.h"
#include "decode/decoder_lanes.h"
#include "scanner/scanner.h"
#include "scanner/sdr_voice.h"

namespace ltr {

namespace {

// A run that ended normally but could not write all its output.
constexpr int kExitOutputLost = 1;
// Another one of the program writes this folder's files: nothing is touched.
constexpr int kExitFolderInUse = 2;

// What the exit handler reaches: set when shutdown is registered.
Program* gCurrent = nullptr;

void shutdownAtExit() {
  if (gCurrent != nullptr) gCurrent->shutdown();
}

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

Program::Program(const ProgramProfile& profile)
    : profile_(profile), capture_(std::make_unique<SlicerCapture>()) {
  installSlicerCapture(capture_.get());
}

Program::~Program() {
  if (armed_) shutdown();
  // The inputs made from this program's settings go with it.
  if (started_)
    for (int n = 1; n <= 4; ++n) ioSpace().attach(n, nullptr);
  loop_.reset();
  if (site_ != nullptr) {
    setWaitSiteInput(nullptr);
    site_->stop();
  }
  closeVoice();
  lanes_.reset();
  channelDecoders_.clear();
  voices_.reset();
  site_.reset();
  decoder_.reset();
  installSlicerCapture(nullptr);
  capture_.reset();
  if (ownsConsole_) installConsole(nullptr);
  if (gCurrent == this) {
    gCurrent = nullptr;
    setShutdownHook(nullptr);
  }
  if (folderLock_ >= 0) ::close(folderLock_);
}

Program* Program::current() { return gCurrent; }

void Program::run(int argc, char** argv) {
  if (argc > 1) {
    // Whether the help's pauses have a keyboard.
    configureConsole(readConsoleSettings());
    showHelp(argv[0] != nullptr ? argv[0] : profile_.startup.name);
  }
  start();
  int code = loop_->run();
  // Shut down here rather than at exit: output lost on the way (the screen
  // dump among it) still decides the exit code, and exit would destroy the
  // function-level statics made since the handler was registered (the file
  // operations a save goes through).
  shutdown();
  if (code == 0 && writeFailureCount() > 0) code = kExitOutputLost;
  std::exit(code);
}

void Program::start() {
  started_ = true;
  settings_.read(profile_.startup.readsScannerPort, profile_.startup.logName);
  lockFolder();
  ownsConsole_ = activeConsole() == nullptr;
  settings_.setUpScreen();
  holdNoticesWhileOnScreen();
  settings_.applyCapture();
  objects_ = createScannerObjects(settings().scanner, settings().colors.quietColor, scannerText_);
  setUpSlicer(objects_.port, settings().capture);
  registerShutdown();
  decoder_ = std::make_unique<Decoder>(profile_.decoder);
  decoder_->setSlicerInvert(capture_->slicerInvert != 0);
  lanes_ = std::make_unique<DecoderLanes>();
  const CaptureSettings& c = settings().capture;
  if (c.slicerPortNumber >= 1 && isIqPortValue(c.portInput(c.slicerPortNumber)))
    openSiteInput();
  else
    lanes_->add(capture_->ring, *decoder_);
  openVoice();
  loop_ = profile_.makeLoop(*this);
  if (site_ != nullptr) {
    setWaitSiteInput(site_.get());
    // A recording at fast pace is driven by the main loop's wait instead.
    if (!(site_->isFileInput() && platformClock().pace() == Pace::fast)) site_->start();
  }
}

namespace {

// The band of an IQ value: a recording says its own (SigMF), the rest is
// what the settings tune.
IqBand bandOf(const std::string& value, const IqSourceSettings& iq) {
  IqBand band{iq.centreHz, iq.sampleRate > 0 ? iq.sampleRate : 2.4e6};
  if (value.rfind("iq:", 0) == 0 && value != "iq:-") {
    const std::unique_ptr<IqSource> file = makeIqSource(value, iq);
    if (file->openFailure().empty()) {
      if (file->centreHz() > 0) band.centreHz = file->centreHz();
      if (file->sampleRate() > 0) band.rate = file->sampleRate();
    }
  }
  return band;
}

// As many as a site's channel table holds.
constexpr std::size_t kMaxSiteChannels = 32;

std::string megahertz(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", hz / 1e6);
  return text;
}

}  // namespace

// Every channel of the site from one SDR: a decoder for each, its bursts
// tagged with the channel's frequency.
void Program::openSiteInput() {
  const CaptureSettings& c = settings().capture;
  const std::string port = "COM" + std::to_string(c.slicerPortNumber);
  const std::string& value = c.portInput(c.slicerPortNumber);
  const IqBand band = bandOf(value, c.iq);
  IqChannelChoice choice = chooseIqChannels(c, band, profile_.startup.siteFilesGiveChannels);
  CaptureSettings tuned = c;
  if (choice.centreHz > 0 && tuned.iq.centreHz <= 0) tuned.iq.centreHz = choice.centreHz;
  for (double f : choice.outside)
    platformNotice(choice.source + ": " + megahertz(f) + " MHz lies outside the band captured; not decoded");
  std::unique_ptr<IqSource> searched;
  if (choice.search) {
    BandSearch found = searchBand(value, tuned, choice.searchStepHz);
    if (!found.failure.empty()) captureFatal(port + ": " + found.failure);
    char what[96];
    std::snprintf(what, sizeof what, "%.0f s of the band in %.1f kHz steps", found.seconds, choice.searchStepHz / 1e3);
    if (found.carriersHz.empty())
      captureFatal(port + ": " + value + ": no carrier in " + what + "; name the channels in TRACKIQCHANNELS");
    if (found.carriersHz.size() > kMaxSiteChannels) {
      platformNotice("Band search: more than " + std::to_string(kMaxSiteChannels) + " carriers; the lowest taken");
      found.carriersHz.resize(kMaxSiteChannels);
    }
    std::string list;
    for (double f : found.carriersHz) {
      list += ' ';
      list += megahertz(f);
    }
    platformNotice("Band search (" + std::string(what) + "): " + std::to_string(found.carriersHz.size()) +
                   " carriers:" + list);
    choice.hz = found.carriersHz;
    searched = std::move(found.source);
    siteDiscovered_ = true;
  }
  if (choice.hz.empty())
    captureFatal(port + ": " + value + ": none of the channels of " + choice.source + " lies in the band captured");
  siteChannelsSource_ = choice.source;
  site_ = searched != nullptr ? makeIqSiteInput(std::move(searched), value, tuned, choice.hz)
                              : makeIqSiteInput(value, tuned, choice.hz);
  if (const std::string why = site_->openFailure(); !why.empty()) captureFatal(port + ": " + why);
  if (site_->channelCount() == 0) captureFatal(port + ": " + value + ": no channel of the site lies in the band captured");
  voices_ = std::make_unique<VoiceFanOut>(*site_);
  for (std::size_t i = 0; i < site_->channelCount(); ++i) {
    Decoder* d = decoder_.get();
    if (i > 0) {
      channelDecoders_.push_back(std::make_unique<Decoder>(profile_.decoder));
      d = channelDecoders_.back().get();
    }
    d->setRfHz(site_->channelHz(i));
    lanes_->add(site_->ring(i), *d);
  }
}

// Before anything is opened or drawn, so that a refused one leaves the
// receiver, the outputs and the holder's files alone.
void Program::lockFolder() {
  const char* name = profile_.startup.folderLock;
  if (name == nullptr || folderLock_ >= 0) return;
  pid_t holder = 0;
  folderLock_ = takeFolderLock(name, holder);
  if (folderLock_ < 0 && holder != 0) {
    std::fprintf(stderr, "%s: in use by process %ld (another %s keeps its files in this folder); not started\n",
                 name, static_cast<long>(holder), profile_.startup.name);
    std::exit(kExitFolderInUse);
  }
  if (folderLock_ < 0)
    platformNotice(std::string(name) + ": " + std::strerror(errno) + "; a second " + profile_.startup.name +
                   " here would not be kept out");
  // The one writer here now: what a killed one left half-made goes.
  removeStaleSaves(".");
}

void Program::adopt(const ScannerObjects& objects, std::unique_ptr<RunningLoop> loop) {
  objects_ = objects;
  loop_ = std::move(loop);
  shutdownDone_ = false;
  armed_ = true;
}

void Program::setSlicerPin(std::uint8_t mask) { settings_.setSlicerPin(mask, *capture_); }

void Program::setSlicerInvert(bool invert) {
  settings_.setSlicerInvert(invert, *capture_);
  if (decoder_ != nullptr) decoder_->setSlicerInvert(invert);
}

void Program::registerShutdown() {
  static bool registered = false;
  if (!registered) {
    std::atexit(&shutdownAtExit);
    registered = true;
  }
  gCurrent = this;
  armed_ = true;
  setShutdownHook(&shutdownAtExit);
  installTerminationSignals();
  setTimerMode2();
}

// Before the site model is made, so every channel it learns is matched
// against the input's.
void Program::openVoice() {
  if (!profile_.startup.playsFollowedCall || site_ == nullptr || objects_.scanner == nullptr) return;
  voiceTap_ = voices_->open();
  VoiceFanOut& voices = *voices_;
  const std::size_t tap = voiceTap_;
  voice_ = makeSdrVoice(
      *site_, [&voices, tap](std::uint64_t mask) { voices.ask(tap, mask); }, settings().voice,
      platformClock().pace() == Pace::fast);
  voices_->route(voiceTap_, voice_.get());
  objects_.scanner->setVoice(voice_.get());
}

// Once the input's thread has stopped: the voice it still held is written.
void Program::closeVoice() {
  if (voice_ == nullptr) return;
  if (objects_.scanner != nullptr) objects_.scanner->setVoice(nullptr);
  voices_->route(voiceTap_, nullptr);
  voice_.reset();
}

void Program::releaseScanner() {
  if (objects_.scanner == nullptr) return;
  objects_.scanner->setVoice(nullptr);
  objects_.scanner->release();
  delete objects_.scanner;
  objects_.scanner = nullptr;
}

void Program::releasePorts() {
  SlicerCapture& capture = *capture_;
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
  if (site_ != nullptr) site_->stop();
  closeVoice();
  closeEdgeRecording();
}

void Program::shutdown() {
  if (shutdownDone_) return;
  shutdownDone_ = true;
  if (loop_ != nullptr) loop_->shutdownHook();
  releaseScanner();
  releasePorts();
  settings_.restoreScreen();
  restoreTerminal();
  printWriteFailures(stderr);
  if (loop_ != nullptr && !fatalErrorUnderWay()) loop_->farewell();
}

void registerShutdown() {
  if (Program* p = Program::current()) p->registerShutdown();
}

void shutdown() {
  if (Program* p = Program::current()) p->shutdown();
}

}  // namespace ltr
