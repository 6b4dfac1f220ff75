#include "capture/uart.h"

#include "capture/io_space.h"

namespace ltr {

namespace {

constexpr std::uint8_t kLsrIdle = 0x60;  // THRE and TEMT: bytes leave at once
constexpr std::uint8_t kIirNone = 0x01;
constexpr std::uint8_t kIirModemStatus = 0x00;

// MSR delta bits of a change from `before` to `after`.
std::uint8_t deltaBits(std::uint8_t before, std::uint8_t after) {
  const std::uint8_t changed = before ^ after;
  std::uint8_t d = 0;
  if (changed & kMsrCts) d |= 0x01;
  if (changed & kMsrDsr) d |= 0x02;
  if ((before & kMsrRi) && !(after & kMsrRi)) d |= 0x04;  // trailing edge only
  if (changed & kMsrDcd) d |= 0x08;
  return d;
}

}  // namespace

EmulatedUart::EmulatedUart(IoSpace& io, int irq) : io_(io), irq_(irq) {}

EmulatedUart::~EmulatedUart() {
  if (input_) input_->stop();
}

std::uint8_t EmulatedUart::read(int offset) {
  switch (offset) {
    case 0: return dlab() ? dll_ : 0;
    case 1: return dlab() ? dlm_ : ier_;
    case 2: return ((ier_ & 0x08) && deltas_) ? kIirModemStatus : kIirNone;
    case 3: return lcr_;
    case 4: return mcr_;
    case 5: return kLsrIdle;
    case 6: {
      const std::uint8_t msr = static_cast<std::uint8_t>(inputs_ | deltas_);
      deltas_ = 0;
      return msr;
    }
    case 7: return scratch_;
    default: return 0xFF;
  }
}

void EmulatedUart::write(int offset, std::uint8_t value) {
  switch (offset) {
    case 0:
      if (dlab())
        dll_ = value;
      else if (input_)
        input_->transmit(value);
      break;
    case 1:
      if (dlab()) {
        dlm_ = value;
      } else {
        ier_ = value & 0x0F;
        maybeStart();
      }
      break;
    case 3:
      lcr_ = value;
      if (!dlab()) lineFormatChanged();
      break;
    case 4:
      mcr_ = value & 0x1F;
      if (input_) input_->setModemControl(mcr_);
      maybeStart();
      break;
    case 7: scratch_ = value; break;
    default: break;  // FCR, LSR and MSR writes change nothing here
  }
}

void EmulatedUart::lineFormatChanged() {
  if (!input_) return;
  static constexpr char kParity[8] = {'N', 'O', 'N', 'E', 'N', 'M', 'N', 'S'};
  LineFormat f;
  f.divisor = static_cast<std::uint16_t>(dll_ | (dlm_ << 8));
  f.dataBits = 5 + (lcr_ & 0x03);
  f.stopBits = (lcr_ & 0x04) ? 2 : 1;
  f.parity = kParity[(lcr_ >> 3) & 0x07];
  input_->setLineFormat(f);
}

void EmulatedUart::maybeStart() {
  if (started_ || !input_ || !interruptEnabled()) return;
  started_ = true;
  input_->start(*this);
}

void EmulatedUart::attach(std::unique_ptr<PortInput> input) {
  input_ = std::move(input);
  started_ = false;
  lineFormatChanged();
  if (input_) input_->setModemControl(mcr_);
  maybeStart();
}

void EmulatedUart::modemInputs(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts) {
  IoSpace::Guard g(io_);
  applyInputs(mask, bits, counts);
}

void EmulatedUart::applyInputs(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts) {
  mask &= kMsrInputs;
  const auto after = static_cast<std::uint8_t>((inputs_ & ~mask) | (bits & mask));
  if (after == inputs_) return;
  const std::uint8_t d = deltaBits(inputs_, after);
  inputs_ = after;
  if (d == 0) return;  // RI rising sets no delta
  deltas_ |= d;
  if (interruptEnabled()) io_.raiseIrq(irq_, counts);
}

}  // namespace ltr
