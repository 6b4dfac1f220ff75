// The emulated PC I/O space: four 8250/16550 UARTs (0x3F8, 0x2F8, 0x3E8,
// 0x2E8), the 8259 mask (0x21) and end-of-interrupt (0x20) ports, the 8254's
// channel 0 (0x40, mode and latch at 0x43), the BIOS tick and the vectors
// 0x0B and 0x0C.
//
// A UART raises its interrupt when a modem input changes while IER bit 3,
// MCR bit 3 (OUT2) and the unmasked PIC line allow it: the handler hooked on
// vector irq + 8 then runs on the thread that reported the change, with all
// other port access held off until it returns. During that call the timer
// and the BIOS tick read the change's own time stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/capture_settings.h"
#include "capture/port_input.h"
#include "capture/uart.h"

namespace ltr {

using InterruptHandler = void (*)();

// Source of timer counts for the timer and the BIOS tick; tests replace it.
class CountSource {
 public:
  virtual ~CountSource() = default;
  virtual std::uint64_t counts() = 0;
};

class IoSpace {
 public:
  IoSpace();
  ~IoSpace();
  IoSpace(const IoSpace&) = delete;
  IoSpace& operator=(const IoSpace&) = delete;

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);

  InterruptHandler vector(int n);
  void setVector(int n, InterruptHandler handler);

  // The BIOS tick counter: timer counts / 65536.
  std::uint32_t biosTick();

  // What the inputs made from here on stand on; only while no input runs.
  void configure(const CaptureSettings& settings);
  const CaptureSettings& settings() const { return settings_; }

  // Port 1..4. The UART's input is made from the settings on first use
  // unless one was attached before.
  EmulatedUart& uart(int portNumber);
  void attach(int portNumber, std::unique_ptr<PortInput> input);
  bool hasInput(int portNumber);
  PortInput* input(int portNumber);

  // Stops every input's thread; for shutdown.
  void stopInputs();

  // Null restores the platform clock.
  void setCountSource(CountSource* source);

  // Called by a UART (lock held) when its interrupt line rises.
  void raiseIrq(int irq, std::uint64_t counts);

  // The lock that holds port access off while a handler runs. Taken by the
  // UART's modem-line entry; re-entrant on the handler's own thread.
  class Guard {
   public:
    explicit Guard(IoSpace& io);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    IoSpace* io_;
  };

 private:
  std::uint64_t nowCounts();
  std::uint16_t latchedCount();

  std::mutex lock_;
  CaptureSettings settings_;
  CountSource* source_ = nullptr;
  bool inInterrupt_ = false;
  std::uint64_t interruptCounts_ = 0;

  std::unique_ptr<EmulatedUart> uarts_[4];
  std::uint8_t picMask_ = 0xFF;
  InterruptHandler vectors_[2] = {nullptr, nullptr};  // 0x0B, 0x0C

  // 8254 channel 0
  std::uint16_t latch_ = 0;
  bool latched_ = false;
  bool readHigh_ = false;
  std::uint16_t liveCount_ = 0;
};

// The program's I/O space (never destroyed; the interrupt path reaches it).
IoSpace& ioSpace();

std::uint8_t inPort(std::uint16_t port);
void outPort(std::uint16_t port, std::uint8_t value);
InterruptHandler getVector(int n);
void setVector(int n, InterruptHandler handler);
std::uint32_t readBiosTick();

// mlock(2): 0 on success, else errno.
int lockRegion(const void* address, std::size_t size);

}  // namespace ltr
