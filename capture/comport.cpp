#include "capture/comport.h"

#include <string>

namespace ltr {

namespace {

struct PortRow {
  std::int32_t base;
  std::int32_t irq;
};

constexpr PortRow kPorts[5] = {{-1, -1}, {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

enum : int { kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6 };
constexpr std::uint16_t kPicMaskPort = 0x21;
constexpr std::uint8_t kLcrDlab = 0x80;
constexpr std::uint8_t kLsrThre = 0x20;

unsigned long vectorOffset(InterruptHandler h) {
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h));
}

}  // namespace

comport::comport(int number) { configure(number, 9600, 3, 0, 4, 1, 2); }

comport::~comport() {
  if (portNumber == 0) return;
  outPort(reg(kIer), 0);
  setIrqEnabled(0);
}

void comport::configure(int number, double rate, std::uint8_t wordLength, std::uint8_t parity,
                        std::uint8_t stopBits, std::uint8_t dtr, std::uint8_t rts) {
  if (number < 1 || number > 4) {
    portNumber = 0;
    base = -1;
    irq = -1;
    return;
  }
  portNumber = static_cast<std::uint8_t>(number);
  base = kPorts[number].base;
  irq = kPorts[number].irq;
  savedVector = getVector(irq + 8);
  (void)inPort(reg(kIer));
  (void)inPort(reg(kLcr));
  (void)inPort(reg(kMcr));
  setBaud(rate);
  setWordLength(wordLength);
  setParity(parity);
  setStopBits(stopBits);
  setDtr(dtr);
  setRts(rts);
  setInterruptEnable(0);
  setIrqEnabled(0);
}

std::uint8_t comport::modify(int offset, std::uint8_t keep, std::uint8_t bits) {
  const auto v = static_cast<std::uint8_t>((inPort(reg(offset)) & keep) | bits);
  outPort(reg(offset), v);
  return v;
}

void comport::hookVector(InterruptHandler handler) {
  if (portNumber == 0) return;
  setVector(irq + 8, handler);
}

void comport::restoreVector() {
  if (portNumber == 0) return;
  setVector(irq + 8, savedVector);
}

void comport::setInterruptEnable(std::uint8_t bits) {
  if (portNumber == 0) return;
  outPort(reg(kIer), bits);
}

void comport::setIrqEnabled(std::uint8_t value) {
  if (portNumber == 0) return;
  modify(kMcr, 0xF7, value);
  (void)inPort(reg(kLsr));
  (void)inPort(reg(kMsr));
  (void)inPort(reg(kData));
  (void)inPort(reg(kIir));
  (void)inPort(reg(kIir));
  const auto bit = static_cast<std::uint8_t>(1u << irq);
  const std::uint8_t mask = inPort(kPicMaskPort);
  outPort(kPicMaskPort, static_cast<std::uint8_t>(value == 8 ? mask & ~bit : mask | bit));
}

void comport::setBaud(double rate) {
  if (portNumber == 0) return;
  baud = rate;
  // A rate of 0 would divide by zero and a tiny one overflows the latch:
  // both give the largest divisor the latch holds.
  const double d = rate > 0.0 ? 1843200.0 / (16.0 * rate) : 65535.0;
  const auto divisor = static_cast<std::uint32_t>(d < 65535.0 ? d : 65535.0);
  const std::uint8_t lcr = inPort(reg(kLcr));
  outPort(reg(kLcr), static_cast<std::uint8_t>(lcr | kLcrDlab));
  outPort(reg(kData), static_cast<std::uint8_t>(divisor & 0xFF));
  outPort(reg(kIer), static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  outPort(reg(kLcr), static_cast<std::uint8_t>(lcr & ~kLcrDlab));
}

void comport::setWordLength(std::uint8_t bits) {
  if (portNumber) modify(kLcr, 0xFC, bits & 0x03);
}
void comport::setParity(std::uint8_t bits) {
  if (portNumber) modify(kLcr, 0xC7, bits & 0x38);
}
void comport::setStopBits(std::uint8_t bits) {
  if (portNumber) modify(kLcr, 0xFB, bits & 0x04);
}
void comport::setDtr(std::uint8_t bit) {
  if (portNumber) modify(kMcr, 0xFE, bit & 0x01);
}
void comport::setRts(std::uint8_t bit) {
  if (portNumber) modify(kMcr, 0xFD, bit & 0x02);
}

void comport::sendByte(std::uint8_t byte) {
  if (portNumber == 0) return;
  while ((inPort(reg(kLsr)) & kLsrThre) == 0) {
  }
  outPort(reg(kData), byte);
}

void comport::dump(const char* title, std::FILE* out) const {
  std::fprintf(out, "%s\n", title);
  if (portNumber == 0) {
    std::fprintf(out, "port = NONE!\n");
    return;
  }
  std::fprintf(out, "  ComBase = %04x\n", static_cast<unsigned>(base));
  std::fprintf(out, "  ComIRQ  = %d\n", irq);
  std::fprintf(out, "  Baud    = %f\n", baud);
  std::fprintf(out, "  IER     = %02x\n", inPort(reg(kIer)));
  std::fprintf(out, "  LCR     = %02x\n", inPort(reg(kLcr)));
  std::fprintf(out, "  MCR     = %02x\n", inPort(reg(kMcr)));
  std::fprintf(out, "  LSR     = %02x\n", inPort(reg(kLsr)));
  std::fprintf(out, "  MSR     = %02x\n", inPort(reg(kMsr)));
  std::fprintf(out, "  PIC     = %02x\n", inPort(kPicMaskPort));
  std::fprintf(out, "  Intvec  = %08lx\n", vectorOffset(getVector(irq + 8)));
  std::fprintf(out, "  Oldvec  = %08lx\n", vectorOffset(savedVector));
  PortInput* in = ioSpace().input(portNumber);
  std::fprintf(out, "  Input   = %s\n", in ? in->describe().c_str() : "none");
}

}  // namespace ltr
