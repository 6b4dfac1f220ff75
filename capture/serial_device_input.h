// A real serial port through termios: line format from the divisor and
// LCR, DTR and RTS from MCR, transmitted bytes written out, and a capture
// thread that waits for modem-input changes (TIOCMIWAIT), reads them
// (TIOCMGET) and stamps them with the monotonic clock.
#pragma once

#include <termios.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "capture/port_input.h"
#include "capture/serial_line_ops.h"

namespace ltr {

class SerialDeviceInput : public PortInput {
 public:
  // Takes over `fd` (an open terminal device).
  SerialDeviceInput(std::string portName, std::string path, int fd, SerialLineOps& ops);
  ~SerialDeviceInput() override;

  std::string describe() const override;
  void setLineFormat(const LineFormat& f) override;
  void setModemControl(std::uint8_t mcr) override;
  void transmit(std::uint8_t byte) override;
  void start(ModemLines& lines) override;
  void stop() override;

 private:
  void run(ModemLines& lines);
  void deliverState(ModemLines& lines);
  void reportOnce(std::atomic<bool>& flag, const std::string& what, int err);

  std::string portName_, path_;
  int fd_;
  SerialLineOps& ops_;
  std::thread thread_;
  int watchFd_ = -1;  // the capture thread's own descriptor, retired at stop
  std::atomic<bool> stopping_{false};
  std::atomic<bool> formatReported_{false}, linesReported_{false}, writeReported_{false},
      watchReported_{false};
  bool writeFailed_ = false;
};

// Raw mode, no flow control, modem lines ignored for reading (CLOCAL).
void applyLineFormat(termios& t, const LineFormat& f);

// Termios speed for a baud rate (the nearest standard one).
unsigned termiosSpeed(double baud);

// Opens `path`; a path that cannot be opened or is no terminal is reported
// once and gives nothing attached.
std::unique_ptr<PortInput> makeSerialDeviceInput(const std::string& portName,
                                                 const std::string& path,
                                                 SerialLineOps& ops = systemSerialLineOps());

}  // namespace ltr
