#include "scanner/scanner.h"

#include "capture/comport.h"
#include "capture/io_space.h"
#include "capture/port_input.h"
#include "console/console.h"

namespace ltr {

void Scanner::setVolume(std::int32_t) {}
void Scanner::setSquelch(std::int32_t) {}
void Scanner::release() {}

void Scanner::attach(comport* p, double baud) {
  port = p;
  if (port != nullptr) port->setBaud(baud);
}

void Scanner::sendBytes(std::string_view bytes) {
  if (port == nullptr) return;
  offerRestore();
  for (char c : bytes) port->sendByte(static_cast<std::uint8_t>(c));
}

void Scanner::sendSetting(Setting which, std::string_view bytes) {
  if (port == nullptr || bytes.empty()) return;
  std::string& held = settings_[static_cast<std::size_t>(which)];
  if (which == Setting::startup)
    held.append(bytes);
  else
    held.assign(bytes);
  sendBytes(bytes);
}

void Scanner::offerRestore() {
  if (port->portNumber < 1 || port->portNumber > 4) return;
  PortInput* in = ioSpace().input(port->portNumber);
  if (in == nullptr) return;
  std::string all;
  for (const std::string& s : settings_) all += s;
  in->setRestoreBytes(std::move(all));
}

void Scanner::sendStartup(const CommandSet& set) {
  for (std::string_view s : set.startup) sendSetting(Setting::startup, s);
}

void Scanner::sendCommand(const frequencyAssignment& record) {
  if (port == nullptr) return;
  const auto* bytes = reinterpret_cast<const char*>(record.tuneCommand);
  std::size_t n = 0;
  if (record.tuneCommandLength > 0) {
    n = record.tuneCommandLength < sizeof record.tuneCommand ? record.tuneCommandLength
                                                              : sizeof record.tuneCommand;
  } else {
    while (n < sizeof record.tuneCommand && bytes[n] != 0) ++n;
  }
  sendSetting(Setting::frequency, std::string_view(bytes, n));
}

void Scanner::drawMark(const frequencyAssignment& a, char mark) {
  setTextPosition(a.screenRow, a.screenColumn + 11);
  setTextColor(markColor_ & 0x1F);
  putChar(mark);
}

void Scanner::tuneTo(frequencyAssignment* assignment) {
  if (assignment == current) return;
  if (current != nullptr) drawMark(*current, ' ');
  if (assignment != nullptr && assignment->hasTuneCommand()) {
    drawMark(*assignment, '*');
    sendCommand(*assignment);
  }
  if (assignment == nullptr)
    park();
  else
    current = assignment;
}

void Scanner::currentMoved(frequencyAssignment* to, std::uint16_t oldRow) {
  if (current == nullptr || to == nullptr) return;
  setTextPosition(oldRow, to->screenColumn + 11);
  setTextColor(markColor_ & 0x1F);
  putChar(' ');
  current = to;
  if (to->hasTuneCommand()) drawMark(*to, '*');
}

void Scanner::park() {
  if (parkDefined) sendCommand(parkChannel);
  current = nullptr;
}

}  // namespace ltr
