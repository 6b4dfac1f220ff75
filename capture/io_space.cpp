#include "capture/io_space.h"

#include <sys/mman.h>

#include <cerrno>

#include "capture/platform_clock.h"
#include "capture/port_input_factory.h"

namespace ltr {

namespace {

constexpr std::uint16_t kUartBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kUartIrq[4] = {4, 3, 4, 3};
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint16_t kTimer0 = 0x40;
constexpr std::uint16_t kTimerMode = 0x43;

// The I/O space whose lock this thread holds (a handler's own port access).
thread_local IoSpace* tHeldBy = nullptr;

int uartAt(std::uint16_t port) {
  for (int i = 0; i < 4; ++i)
    if (port >= kUartBase[i] && port < kUartBase[i] + 8) return i;
  return -1;
}

int vectorSlot(int n) { return n == 0x0B ? 0 : n == 0x0C ? 1 : -1; }

}  // namespace

IoSpace::Guard::Guard(IoSpace& io) : io_(tHeldBy == &io ? nullptr : &io) {
  if (io_) {
    io_->lock_.lock();
    tHeldBy = io_;
  }
}

IoSpace::Guard::~Guard() {
  if (io_) {
    tHeldBy = nullptr;
    io_->lock_.unlock();
  }
}

IoSpace::IoSpace() {
  for (int i = 0; i < 4; ++i) uarts_[i] = std::make_unique<EmulatedUart>(*this, kUartIrq[i]);
}

IoSpace::~IoSpace() { stopInputs(); }

std::uint64_t IoSpace::nowCounts() {
  if (inInterrupt_) return interruptCounts_;
  return source_ ? source_->counts() : platformClock().counts();
}

std::uint16_t IoSpace::latchedCount() {
  return static_cast<std::uint16_t>(0xFFFF - (nowCounts() & 0xFFFF));
}

void IoSpace::configure(const CaptureSettings& settings) {
  Guard g(*this);
  settings_ = settings;
}

EmulatedUart& IoSpace::uart(int portNumber) {
  const int i = portNumber - 1;
  EmulatedUart& u = *uarts_[i];
  if (!u.input()) u.attach(makePortInput(portNumber, settings_));
  return u;
}

std::uint8_t IoSpace::in(std::uint16_t port) {
  Guard g(*this);
  const int u = uartAt(port);
  if (u >= 0) return uart(u + 1).read(port - kUartBase[u]);
  switch (port) {
    case kPicMask: return picMask_;
    case kTimer0: {
      if (!latched_ && !readHigh_) liveCount_ = latchedCount();
      const std::uint16_t c = latched_ ? latch_ : liveCount_;
      const bool high = readHigh_;
      readHigh_ = !readHigh_;
      if (high) latched_ = false;
      return static_cast<std::uint8_t>(high ? c >> 8 : c & 0xFF);
    }
    default: return 0xFF;
  }
}

void IoSpace::out(std::uint16_t port, std::uint8_t value) {
  Guard g(*this);
  const int u = uartAt(port);
  if (u >= 0) {
    uart(u + 1).write(port - kUartBase[u], value);
    return;
  }
  switch (port) {
    case kPicMask: picMask_ = value; break;
    case kPicCommand: break;  // end of interrupt: nothing nests here
    case kTimerMode:
      if ((value & 0xC0) != 0) break;  // only channel 0 is wired
      if ((value & 0x30) == 0) {
        latch_ = latchedCount();
        latched_ = true;
      }
      readHigh_ = false;
      break;
    default: break;  // reload value of channel 0: always the full count
  }
}

InterruptHandler IoSpace::vector(int n) {
  Guard g(*this);
  const int s = vectorSlot(n);
  return s < 0 ? nullptr : vectors_[s];
}

void IoSpace::setVector(int n, InterruptHandler handler) {
  Guard g(*this);
  const int s = vectorSlot(n);
  if (s >= 0) vectors_[s] = handler;
}

std::uint32_t IoSpace::biosTick() {
  Guard g(*this);
  return static_cast<std::uint32_t>(nowCounts() >> 16);
}

void IoSpace::attach(int portNumber, std::unique_ptr<PortInput> input) {
  if (PortInput* old = this->input(portNumber)) old->stop();
  Guard g(*this);
  uarts_[portNumber - 1]->attach(std::move(input));
}

bool IoSpace::hasInput(int portNumber) {
  Guard g(*this);
  return uarts_[portNumber - 1]->input() != nullptr;
}

PortInput* IoSpace::input(int portNumber) {
  Guard g(*this);
  return uarts_[portNumber - 1]->input();
}

void IoSpace::stopInputs() {
  for (auto& u : uarts_) {
    PortInput* p = nullptr;
    {
      Guard g(*this);
      p = u->input();
    }
    if (p) p->stop();
  }
}

void IoSpace::setCountSource(CountSource* source) {
  Guard g(*this);
  source_ = source;
}

void IoSpace::raiseIrq(int irqLine, std::uint64_t counts) {
  if (picMask_ & (1u << irqLine)) return;
  const InterruptHandler h = vectors_[irqLine == 3 ? 0 : 1];
  if (h == nullptr) return;
  inInterrupt_ = true;
  interruptCounts_ = counts;
  h();
  inInterrupt_ = false;
}

IoSpace& ioSpace() {
  static IoSpace* io = new IoSpace;
  return *io;
}

std::uint8_t inPort(std::uint16_t port) { return ioSpace().in(port); }
void outPort(std::uint16_t port, std::uint8_t value) { ioSpace().out(port, value); }
InterruptHandler getVector(int n) { return ioSpace().vector(n); }
void setVector(int n, InterruptHandler handler) { ioSpace().setVector(n, handler); }
std::uint32_t readBiosTick() { return ioSpace().biosTick(); }

int lockRegion(const void* address, std::size_t size) {
  return ::mlock(address, size) == 0 ? 0 : errno;
}

}  // namespace ltr
