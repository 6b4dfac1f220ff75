#include "capture/interrupt_capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "capture/capture_fatal.h"
#include "capture/edge_log.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "console/write_failure.h"
#include "capture/platform_wait.h"
#include "console/console.h"

namespace ltr {

namespace {

constexpr std::uint16_t kTimer0 = 0x40;
constexpr std::uint16_t kTimerMode = 0x43;
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::size_t kHandlerCodeBytes = 1024;

void lockOrDie(const void* address, std::size_t size) {
  const int err = lockRegion(address, size);
  if (err == 0) return;
  char msg[128];
  std::snprintf(msg, sizeof msg, "Cannot lock region %p, size %u, error %d\n", address,
                static_cast<unsigned>(size), err);
  captureFatal(msg);
}

const void* codeAddress(void (*f)()) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(f));
}
const void* codeAddress(std::uint8_t (*f)(std::uint16_t)) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(f));
}
const void* codeAddress(void (*f)(std::uint16_t, std::uint8_t)) {
  return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(f));
}

// Waiting for data that cannot come would only end in "no data" later.
void failIfSlicerInputUnusable(int port) {
  PortInput* in = ioSpace().input(port);
  if (in == nullptr) return;
  const std::string failure = in->openFailure();
  if (!failure.empty()) captureFatal("COM" + std::to_string(port) + ": " + failure);
}

void lockInterruptPath(SlicerCapture& s) {
  lockOrDie(codeAddress(&slicerInterrupt), kHandlerCodeBytes);
  lockOrDie(codeAddress(&inPort), kHandlerCodeBytes);
  lockOrDie(codeAddress(&outPort), kHandlerCodeBytes);
  lockOrDie(s.ring.lockAddress(), EdgeRing::lockSize());
  lockOrDie(&s.slicerPort, sizeof s.slicerPort);
  lockOrDie(&s.slicerPinMask, sizeof s.slicerPinMask);
  lockOrDie(s.slicerPort, sizeof(comport));
  lockOrDie(&ioSpace(), sizeof(IoSpace));  // the tick and the ports behind them
}

// True when `path` is the file one of the COM ports plays back: opening
// it for writing would wipe the recording being played.
bool isPlayedBack(const char* path, const CaptureSettings& settings) {
  struct stat out {};
  if (::stat(path, &out) != 0) return false;
  for (const std::string& value : settings.portInputs) {
    if (!isFileInputValue(value)) continue;
    struct stat in {};
    const std::size_t prefix = 6;  // "edges:" and "audio:"
    if (::stat(value.c_str() + prefix, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return true;
  }
  return false;
}

// A recording file that cannot be written is reported, not fatal.
void startRecording(SlicerCapture& s, const CaptureSettings& settings) {
  if (settings.edgeLogPath.empty()) return;
  const char* path = settings.edgeLogPath.c_str();
  if (isPlayedBack(path, settings)) {
    platformNotice(std::string("TRACKEDGELOG: ") + path + ": is being played back; not recording");
    return;
  }
  // The older recording is kept, one generation, as the other files are.
  if (const std::string& bak = settings.edgeLogBackup; !bak.empty()) {
    if (isPlayedBack(bak.c_str(), settings)) {
      platformNotice(std::string("TRACKEDGELOG: ") + path + ": its backup " + bak +
                     " is being played back; not recording");
      return;
    }
    struct stat st {};
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode)) std::rename(path, bak.c_str());
  }
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    const std::string text = std::string("TRACKEDGELOG: ") + path + ": " + std::strerror(errno);
    platformNotice(text);
    noteWriteFailureText(path, text, true);
    return;
  }
  s.recorder = new EdgeLogWriter(f, platformClock().counts(), path);
}

// Latches channel 0 and reads its count, low byte first.
std::uint16_t readTimer0() {
  outPort(kTimerMode, 0x00);
  const std::uint8_t lo = inPort(kTimer0);
  const std::uint8_t hi = inPort(kTimer0);
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

}  // namespace

std::uint32_t edgeTimeAt(std::uint64_t counts) { return edgeTimeOfCounts(counts); }

namespace {
// Set once per program; the handler reads it without a lookup.
SlicerCapture* gCapture = nullptr;
// Without a program, one that lives to the end: the interrupt path may
// outlive exit's destructors.
SlicerCapture* gStandIn = nullptr;
}  // namespace

SlicerCapture& slicerCapture() {
  if (gCapture == nullptr) {
    if (gStandIn == nullptr) gStandIn = new SlicerCapture;
    gCapture = gStandIn;
  }
  return *gCapture;
}

void installSlicerCapture(SlicerCapture* capture) { gCapture = capture; }

EdgeRing& edgeRing() { return slicerCapture().ring; }

void setUpSlicer(comport* scannerPort, const CaptureSettings& settings) {
  SlicerCapture& s = slicerCapture();
  setKeyWaitHook(&platformKeyWait);
  s.slicerPinMask.store(settings.slicerPinMask);
  s.slicerPinText = settings.slicerPinText;
  s.slicerPortEnv = settings.slicerPortEnv;
  const int port = settings.slicerPortNumber;
  if (scannerPort != nullptr && scannerPort->portNumber == port) {
    s.slicerPort = scannerPort;
    s.ownsPort = false;
  } else {
    s.slicerPort = new (std::nothrow) comport(port);
    s.ownsPort = s.slicerPort != nullptr;
  }
  s.slicerInvert = settings.slicerInvert;
  s.slicerModeEnv = settings.slicerModeEnv;
  if (s.slicerPort == nullptr) captureFatal("Could not create slicer object");
  if (s.slicerPort->portNumber == 0) return;
  failIfSlicerInputUnusable(s.slicerPort->portNumber);
  lockInterruptPath(s);
  startRecording(s, settings);
  s.slicerPort->hookVector(&slicerInterrupt);
  s.slicerPort->setDtr(0);
  s.slicerPort->setRts(2);
  s.slicerPort->setInterruptEnable(8);
  s.slicerPort->setIrqEnabled(8);
}

void slicerInterrupt() {
  SlicerCapture& s = *gCapture;
  std::uint32_t tick = readBiosTick();
  std::uint16_t count = readTimer0();
  const std::uint32_t again = readBiosTick();
  if (again != tick) {
    tick = again;
    count = readTimer0();
  }
  const auto base = static_cast<std::uint16_t>(s.slicerPort->base);
  const std::uint8_t status = inPort(static_cast<std::uint16_t>(base + 6));
  s.ring.noteStatus(status);
  const std::uint8_t mask = s.slicerPinMask.load(std::memory_order_relaxed);
  if ((status & mask) != (s.ring.lastStatus() & mask)) {
    const std::uint32_t edgeTime = ((0u - tick) << 16) | count;
    const bool level = (status & mask) != 0;
    s.ring.append(level, edgeTime);
    s.ring.setLastStatus(status);
    // The tick counter's full 32 bits with the count: the edge's timer
    // counts, unwrapped (the edgeTime wraps every hour).
    if (s.recorder)
      s.recorder->record(level, (static_cast<std::uint64_t>(tick) << 16) | (0xFFFFu - count));
  }
  (void)inPort(static_cast<std::uint16_t>(base + 2));
  (void)inPort(static_cast<std::uint16_t>(base + 5));
  if (inPort(static_cast<std::uint16_t>(base + 6)) & 0x01) (void)inPort(base);
  outPort(kPicCommand, kEndOfInterrupt);
}

void closeEdgeRecording() {
  SlicerCapture& s = slicerCapture();
  IoSpace::Guard g(ioSpace());
  delete s.recorder;
  s.recorder = nullptr;
}

}  // namespace ltr
