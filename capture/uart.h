// One emulated 8250/16550: the registers the drivers use, the divisor
// latch, MSR delta bits (cleared by reading MSR) and the interrupt line.
// The transmit holding register is empty again once its byte has been
// handed to the port's input.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/port_input.h"

namespace ltr {

class IoSpace;

class EmulatedUart : public ModemLines {
 public:
  EmulatedUart(IoSpace& io, int irq);
  ~EmulatedUart() override;

  // Register offset 0..7; caller holds the I/O space lock.
  std::uint8_t read(int offset);
  void write(int offset, std::uint8_t value);

  // From the input, any thread.
  void modemInputs(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts) override;

  void attach(std::unique_ptr<PortInput> input);
  PortInput* input() { return input_.get(); }
  int irq() const { return irq_; }

  // The modem-status interrupt is enabled at the UART (IER bit 3, OUT2).
  bool interruptEnabled() const { return (ier_ & 0x08) && (mcr_ & 0x08); }

 private:
  bool dlab() const { return (lcr_ & 0x80) != 0; }
  void lineFormatChanged();
  void maybeStart();
  void applyInputs(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts);

  IoSpace& io_;
  int irq_;
  std::unique_ptr<PortInput> input_;
  bool started_ = false;

  std::uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scratch_ = 0;
  std::uint8_t dll_ = 0x0C, dlm_ = 0;
  std::uint8_t inputs_ = 0;  // MSR bits 4-7
  std::uint8_t deltas_ = 0;  // MSR bits 0-3
};

}  // namespace ltr
