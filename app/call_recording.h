// The tracker's calls into recordings (TRACKRECORDDIR). With a site input
// (an IQ port) every call on every channel is recorded from that channel's
// voice; with a hardware receiver, the call it follows, from the sound input
// carrying its audio (TRACKRECORDAUDIO). Fed by the event report's call
// watch, so a call's recording and its events are the same call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "recording/call_recorder.h"
#include "recording/recording_settings.h"
#include "recording/sound_input.h"
#include "tracker/tracker_observer.h"

namespace ltr {

class SiteInput;
class VoiceFanOut;

class CallRecording {
 public:
  // `stdinTaken`: a port reads standard input already (audio:-); `replay`:
  // the clock is a replay's at fast pace, which may wait for the writer.
  CallRecording(RecordingSettings settings, CallRecorder::Clock clock, bool stdinTaken, bool replay);
  ~CallRecording();

  // Every channel of the site input behind `voices` is recorded from its
  // own voice; before start().
  void useSiteInput(VoiceFanOut& voices);
  // Opens the sound input (or takes the site input's voice) and the writer;
  // says what it cannot do.
  void start();
  // Shutdown, after the calls have ended: the voice so far is written and
  // every file closed.
  void finish();

  // `site`: the site id as its files are named ("0001"), and its title.
  struct Site {
    std::string id, title;
  };
  void callStarted(const Site& site, const CallRecord& call, const std::string& callId, std::int64_t startMs);
  void callUpdated(const Site& site, const CallRecord& call);
  // The recording's full path, or empty when the call has none.
  std::string callEnded(const Site& site, const CallRecord& call, std::int64_t endMs);
  // The receiver went to this channel (null: it parked).
  void receiverOn(const std::uint16_t* lcn);

  CallRecorder* recorder() { return recorder_.get(); }

 private:
  struct Open {
    RecordedCall facts;
    bool begun = false;
    std::uint64_t startCounts = 0;  // on the voice's clock, when the model saw it begin
  };
  RecordedCall factsOf(const Site& site, const CallRecord& call, const std::string& callId,
                       std::int64_t startMs) const;
  // The site input's channel of a call; false when it has none.
  bool sourceOf(const CallRecord& call, std::size_t& source) const;
  void begin(Open& open, std::size_t source, std::uint64_t counts, bool listening);
  // A site input's call whose channel has no frequency yet: begun once it has.
  void beginOnSource(std::uint16_t lcn, Open& open, const CallRecord& call);
  void updateMask();

  RecordingSettings settings_;
  CallRecorder::Clock clock_;
  bool stdinTaken_;
  bool replay_;
  SiteInput* site_ = nullptr;
  VoiceFanOut* voices_ = nullptr;
  std::size_t tap_ = 0;
  std::unique_ptr<SoundInput> sound_;
  std::unique_ptr<CallRecorder> recorder_;
  std::map<std::uint16_t, Open> open_;  // by channel
  std::map<std::uint16_t, std::size_t> sources_;  // channels begun on a site input
  bool followedAny_ = false;
  std::uint16_t followed_ = 0;
  std::uint64_t mask_ = 0;
};

}  // namespace ltr
