// Driver of one PC serial port (8250/16550) through port I/O: line format,
// baud, modem-control lines, the interrupt path, polled sending and the
// register dump. Port number 0 (or anything outside 1..4) is "no port":
// every call does nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "capture/io_space.h"

namespace ltr {

class comport {
 public:
  // configure(portNumber, 9600, 3, 0, 4, 1, 2): 8N2, DTR and RTS on.
  explicit comport(int portNumber);
  virtual ~comport();
  comport(const comport&) = delete;
  comport& operator=(const comport&) = delete;

  // Line values are register bit patterns, not counts.
  void configure(int portNumber, double baud, std::uint8_t wordLength, std::uint8_t parity,
                 std::uint8_t stopBits, std::uint8_t dtr, std::uint8_t rts);

  void hookVector(InterruptHandler handler);
  void restoreVector();
  void setInterruptEnable(std::uint8_t bits);  // 8: modem-status interrupt only
  void setIrqEnabled(std::uint8_t value);      // 8 enables, 0 disables
  void setBaud(double rate);
  void setWordLength(std::uint8_t bits);  // LCR bits 0-1
  void setParity(std::uint8_t bits);      // LCR bits 3-5
  void setStopBits(std::uint8_t bits);    // LCR bit 2
  void setDtr(std::uint8_t bit);          // MCR bit 0 (value 1)
  void setRts(std::uint8_t bit);          // MCR bit 1 (value 2)
  // Waits (without limit) for the transmit holding register, then writes.
  void sendByte(std::uint8_t byte);
  // Title, then the registers; one more line names what stands behind it.
  void dump(const char* title, std::FILE* out = stdout) const;

  std::uint8_t portNumber = 0;
  std::int32_t base = -1;
  std::int32_t irq = -1;
  double baud = 0.0;
  InterruptHandler savedVector = nullptr;

 private:
  std::uint16_t reg(int offset) const { return static_cast<std::uint16_t>(base + offset); }
  std::uint8_t modify(int offset, std::uint8_t keep, std::uint8_t bits);
};

}  // namespace ltr
