// The receiver the tracker steers. Receivers are only ever written to: no
// reply is read, no acknowledgement awaited. A tune command is prepared once
// per channel (makeTuneCommand) so that following a call only sends stored
// bytes (tuneTo).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/command_set.h"
#include "scanner/channel_tuning.h"

namespace ltr {

class comport;
class VoiceReceiver;

class Scanner {
 public:
  static constexpr std::int32_t kInitialVolume = 130;
  static constexpr std::int32_t kInitialSquelch = 80;

  Scanner() = default;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;
  virtual ~Scanner() = default;

  virtual void makeTuneCommand(ChannelTuning& assignment) = 0;
  virtual void setVolume(std::int32_t level);
  virtual void setSquelch(std::int32_t level);
  virtual void release();

  // The voice receiver beside this one (null: none); it is sent wherever
  // this one is and takes its volume and squelch from now on.
  void setVoice(VoiceReceiver* voice);
  VoiceReceiver* voice() const { return voice_; }
  // What the tracker does to each channel it learns: the tune command, and
  // whether the voice receiver hears it.
  void prepareTuning(ChannelTuning& assignment);
  // The menus' steps: the level kept here, told to both receivers.
  void changeVolume(std::int32_t level);
  void changeSquelch(std::int32_t level);
  // A tune reaches some receiver: one behind the port, or the voice receiver.
  bool following() const { return voice_ != nullptr || attached(); }

  void attach(comport* p, double baud);
  // Something stands behind the port, so the commands sent reach it.
  virtual bool attached() const;
  void sendCommand(const ChannelTuning& record);
  void tuneTo(ChannelTuning* assignment);
  void park();
  // The channel table moved the channel `current` points at to `to`; the
  // pointer follows it.
  void currentMoved(ChannelTuning* to);

  // Colour of the tuning mark the tracker draws beside the channel tuned to;
  // it is a receiver setting, so it comes in with the receiver.
  void setMarkColor(int color) { markColor_ = color; }
  int markColor() const { return markColor_; }

  ChannelTuning* current = nullptr;
  ChannelTuning parkChannel{};
  comport* port = nullptr;
  std::int32_t parkDefined = 0;
  std::int32_t volume = kInitialVolume;
  std::int32_t squelch = kInitialSquelch;

 protected:
  // What the receiver keeps between commands. Each is sent as it changes; a
  // port whose peer can come back restarted (a rig-control daemon) sends
  // all of them again, in this order, on its new connection.
  enum class Setting : std::uint8_t { startup, frequency, volume, squelch };
  // The start-up adds to what it held; the others replace it.
  void sendSetting(Setting which, std::string_view bytes);
  // A command that leaves nothing to restore (the release).
  void sendBytes(std::string_view bytes);
  void sendStartup(const CommandSet& set);

 private:
  // Tells the port what a new connection restores; the next byte starts a command.
  void offerRestore();
  void voiceFollows();
  int markColor_ = 2;
  VoiceReceiver* voice_ = nullptr;
  std::array<std::string, 4> settings_;
};

}  // namespace ltr
