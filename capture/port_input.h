// What stands behind one emulated COM port: a serial device, a TCP peer, an
// edge log, audio, or nothing. The emulated UART forwards its line settings,
// modem-control lines and transmitted bytes to the input; the input reports
// changes of the modem-status inputs back through ModemLines, each with its
// own time stamp on the platform clock, so an input may run ahead of the
// wall clock (a file at fast pace) or carry sample-accurate times (audio).
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

// Modem-status register bits of the four inputs.
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDsr = 0x20;
constexpr std::uint8_t kMsrRi = 0x40;
constexpr std::uint8_t kMsrDcd = 0x80;
constexpr std::uint8_t kMsrInputs = 0xF0;

// The line format as the divisor latch and the line control register set it.
struct LineFormat {
  std::uint16_t divisor = 12;  // 115200 / divisor bit/s; 0 is "not set"
  int dataBits = 8;            // 5..8
  int stopBits = 1;            // 1 or 2
  char parity = 'N';           // N, O, E, M (mark), S (space)
  double baud() const { return divisor ? 115200.0 / divisor : 0.0; }
};

// Implemented by the emulated UART. Safe to call from any thread; a change
// raises the port's interrupt (if enabled) on the calling thread.
class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // New state of the bits in `mask` (a subset of kMsrInputs) at `counts`
  // timer counts on the platform clock. Other bits keep their state.
  virtual void modemInputs(std::uint8_t mask, std::uint8_t bits, std::uint64_t counts) = 0;
};

class PortInput {
 public:
  virtual ~PortInput() = default;

  // For the register dump and messages, e.g. "tcp:127.0.0.1:4532 (connected)".
  virtual std::string describe() const = 0;

  // Why what the setting names could not be opened ("audio:x.flac: No such
  // file or directory"), or empty. The slicer's input failing is fatal.
  virtual std::string openFailure() const { return {}; }
  // False when nothing stands behind the port (none, or what could not be
  // opened): bytes sent to it go nowhere.
  virtual bool attached() const { return true; }

  // Main loop, under the I/O space lock; must not block for long.
  virtual void setLineFormat(const LineFormat&) {}
  virtual void setModemControl(std::uint8_t /*mcr*/) {}
  // A byte leaves the transmit holding register. Blocking here is the
  // transmitter being busy.
  virtual void transmit(std::uint8_t /*byte*/) {}
  // Bytes a peer that can go away and come back (a TCP server) gets first
  // on every later connection: what brings a restarted receiver back to the
  // state the commands so far would have left it in. Given again before
  // each command, with that command in it, so the next byte starts one.
  // Others ignore them.
  virtual void setRestoreBytes(std::string /*bytes*/) {}

  // The port's modem-status interrupt was first enabled: live and real-pace
  // inputs start their capture thread here. Called once.
  virtual void start(ModemLines& /*lines*/) {}
  // No delivery after return; joins any thread. Idempotent.
  virtual void stop() {}

  // Real pace: the timer counts (at most `now`) up to which every change of
  // the input has been delivered. An input that works in blocks lags the
  // clock: a line it has not delivered yet is not known to be still.
  virtual std::uint64_t heardUntil(std::uint64_t now) const { return now; }

  // File inputs (edges:, audio:) at fast pace are driven on the main loop's
  // thread instead of a thread of their own: peekNext gives the time of
  // the next change (false once the input is exhausted), deliverNext hands
  // that change to `lines`.
  virtual bool isFileInput() const { return false; }
  // Real pace: an input whose changes the main loop's wait delivers at their
  // times through peekNext and deliverNext, with no thread of its own.
  virtual bool playedByWait() const { return false; }
  virtual bool peekNext(std::uint64_t& /*counts*/) { return false; }
  virtual void deliverNext(ModemLines& /*lines*/) {}
};

}  // namespace ltr
