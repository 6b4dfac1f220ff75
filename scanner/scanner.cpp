#include "scanner/scanner.h"

#include "capture/comport.h"
#include "capture/io_space.h"
#include "capture/port_input.h"
#include "scanner/voice_receiver.h"

namespace ltr {

void Scanner::setVolume(std::int32_t) {}
void Scanner::setSquelch(std::int32_t) {}
void Scanner::release() {}

void Scanner::setVoice(VoiceReceiver* voice) {
  voice_ = voice;
  if (voice_ == nullptr) return;
  voice_->setVolume(volume);
  voice_->setSquelch(squelch);
  voiceFollows();
}

void Scanner::prepareTuning(ChannelTuning& a) {
  makeTuneCommand(a);
  const int channel = voice_ != nullptr ? voice_->channelOf(a) : -1;
  a.voiceChannel = static_cast<std::int16_t>(channel >= 0 && channel <= 0x7fff ? channel : -1);
}

void Scanner::changeVolume(std::int32_t level) {
  volume = level;
  setVolume(level);
  if (voice_ != nullptr) voice_->setVolume(level);
}

void Scanner::changeSquelch(std::int32_t level) {
  squelch = level;
  setSquelch(level);
  if (voice_ != nullptr) voice_->setSquelch(level);
}

void Scanner::voiceFollows() {
  if (voice_ != nullptr) voice_->follow(current != nullptr ? current->voiceChannel : -1);
}

void Scanner::attach(comport* p, double baud) {
  port = p;
  if (port != nullptr) port->setBaud(baud);
}

bool Scanner::attached() const {
  if (port == nullptr || port->portNumber < 1 || port->portNumber > 4) return false;
  const PortInput* in = ioSpace().input(port->portNumber);
  return in != nullptr && in->attached();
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

void Scanner::sendCommand(const ChannelTuning& record) {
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

void Scanner::tuneTo(ChannelTuning* assignment) {
  if (assignment == current) return;
  if (assignment != nullptr && assignment->hasTuneCommand()) sendCommand(*assignment);
  if (assignment == nullptr) {
    park();
  } else {
    current = assignment;
    voiceFollows();
  }
}

void Scanner::currentMoved(ChannelTuning* to) {
  if (current == nullptr || to == nullptr) return;
  current = to;
}

void Scanner::park() {
  if (parkDefined) sendCommand(parkChannel);
  current = nullptr;
  voiceFollows();
}

}  // namespace ltr
