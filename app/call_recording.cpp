#include "app/call_recording.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/voice_fanout.h"
#include "capture/platform_notice.h"
#include "capture/site_input.h"
#include "console/plain_text.h"

namespace ltr {

namespace {

const char* kindName(char kind) {
  switch (kind) {
    case 'G': return "group";
    case 'P': return "patch";
    default: return "radio";
  }
}

RecordedParty partyOf(const CallParty& p) {
  RecordedParty r;
  r.present = p.present;
  r.id = p.id;
  r.kind = kindName(p.kind);
  r.text = p.text;
  r.title = p.title;
  r.priority = p.priority;
  return r;
}

std::int64_t hertzOf(const std::string& mhz) {
  if (mhz.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(mhz.c_str(), &end);
  if (end == mhz.c_str() || *end != '\0' || !(v > 0) || v > 100000) return 0;
  return static_cast<std::int64_t>(std::llround(v * 1e6));
}

}  // namespace

CallRecording::CallRecording(RecordingSettings settings, CallRecorder::Clock clock, bool stdinTaken, bool replay)
    : settings_(std::move(settings)), clock_(std::move(clock)), stdinTaken_(stdinTaken), replay_(replay) {}

CallRecording::~CallRecording() { finish(); }

void CallRecording::useSiteInput(VoiceFanOut& voices) {
  voices_ = &voices;
  site_ = &voices.input();
}

void CallRecording::start() {
  for (const std::string& n : settings_.notices) platformNotice(n);
  if (site_ != nullptr) {
    if (!settings_.soundInput.empty())
      platformNotice("TRACKRECORDAUDIO=" + escapeControls(settings_.soundInput) +
                     ": not used; every channel is recorded from the IQ input");
    recorder_ = std::make_unique<CallRecorder>(settings_, site_->voiceRate(), false, clock_);
    recorder_->setWaitWhenFull(replay_);
    tap_ = voices_->open();
    voices_->route(tap_, recorder_.get());
    return;
  }
  if (settings_.soundInput.empty()) {
    platformNotice("TRACKRECORDDIR=" + escapeControls(settings_.folder) +
                   ": nothing to record from; set TRACKRECORDAUDIO to the receiver's audio");
    return;
  }
  if (settings_.soundInput == "audio:-" && stdinTaken_) {
    platformNotice("TRACKRECORDAUDIO=audio:-: standard input is a port's input already; nothing recorded");
    return;
  }
  std::string error;
  sound_ = SoundInput::open(settings_.soundInput, settings_.soundRate, clock_, error);
  if (!sound_) {
    platformNotice(escapeControls(error));
    return;
  }
  recorder_ = std::make_unique<CallRecorder>(settings_, sound_->sampleRate(), true, clock_);
  recorder_->setWaitWhenFull(sound_->isFile() || replay_);
  sound_->start(*recorder_);
}

void CallRecording::finish() {
  if (sound_) {
    sound_->stop();
    sound_.reset();
  }
  if (site_ != nullptr && recorder_) {
    voices_->ask(tap_, 0);
    voices_->route(tap_, nullptr);
  }
  if (recorder_) recorder_->finish();
}

RecordedCall CallRecording::factsOf(const Site& site, const CallRecord& call, const std::string& callId,
                                    std::int64_t startMs) const {
  RecordedCall f;
  f.callId = callId;
  f.site = site.id;
  f.siteTitle = site.title;
  f.channel = call.lcn;
  f.frequencyHz = hertzOf(call.frequency);
  if (f.frequencyHz > 0) f.frequency = call.frequency;
  f.target = partyOf(call.target);
  f.radio = partyOf(call.radio);
  f.priority = call.priority;
  f.startMs = startMs;
  return f;
}

bool CallRecording::sourceOf(const CallRecord& call, std::size_t& source) const {
  const std::int64_t hz = hertzOf(call.frequency);
  if (site_ == nullptr || hz <= 0) return false;
  // The channel the site input decodes nearest the plan's frequency.
  double best = 2500;
  bool found = false;
  for (std::size_t i = 0; i < site_->channelCount() && i < 64; ++i) {
    const double off = std::fabs(site_->channelHz(i) - static_cast<double>(hz));
    if (off < best) {
      best = off;
      source = i;
      found = true;
    }
  }
  return found;
}

void CallRecording::begin(Open& open, std::size_t source, std::uint64_t counts, bool listening) {
  open.begun = true;
  recorder_->begin(open.facts, source, counts, listening);
}

void CallRecording::beginOnSource(std::uint16_t lcn, Open& open, const CallRecord& call) {
  std::size_t source = 0;
  if (!sourceOf(call, source)) return;
  sources_[lcn] = source;
  updateMask();
  begin(open, source, open.startCounts, true);
}

// Only the channels with a call are demodulated for voice: a call's file
// begins where the model has it begin, and the site input delivers each
// block before the main loop decodes it, so nothing of a call is missed.
// A call on a channel whose frequency is not learned yet could be on any
// of them: all are demodulated until it is, and the recorder keeps their
// last seconds, so its file still begins where the call did.
void CallRecording::updateMask() {
  std::uint64_t mask = 0;
  for (const auto& [lcn, source] : sources_) mask |= std::uint64_t{1} << source;
  for (const auto& [lcn, open] : open_)
    if (!open.begun) {
      const std::size_t n = std::min<std::size_t>(site_->channelCount(), 64);
      mask = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
      break;
    }
  if (mask == mask_) return;
  mask_ = mask;
  voices_->ask(tap_, mask);
}

void CallRecording::callStarted(const Site& site, const CallRecord& call, const std::string& callId,
                                std::int64_t startMs) {
  if (!recorder_) return;
  Open& open = open_[call.lcn];
  open = Open{factsOf(site, call, callId, startMs), false, clock_()};
  open.facts.followed = followedAny_ && followed_ == call.lcn;
  if (site_ != nullptr) {
    beginOnSource(call.lcn, open, call);
    if (!open.begun) updateMask();
  } else if (open.facts.followed) {
    begin(open, 0, open.startCounts, true);
  }
}

void CallRecording::callUpdated(const Site& site, const CallRecord& call) {
  const auto it = open_.find(call.lcn);
  if (it == open_.end()) return;
  Open& open = it->second;
  const bool followed = open.facts.followed;
  open.facts = factsOf(site, call, open.facts.callId, open.facts.startMs);
  open.facts.followed = followed;
  if (open.begun) recorder_->update(open.facts);
  else if (site_ != nullptr) beginOnSource(call.lcn, open, call);
}

std::string CallRecording::callEnded(const Site& site, const CallRecord& call, std::int64_t endMs) {
  const auto it = open_.find(call.lcn);
  if (it == open_.end()) return {};
  Open open = std::move(it->second);
  open_.erase(it);
  if (!open.begun) {
    if (site_ != nullptr) updateMask();
    return {};
  }
  const bool followed = open.facts.followed;
  open.facts = factsOf(site, call, open.facts.callId, open.facts.startMs);
  open.facts.followed = followed;
  open.facts.endMs = std::max(endMs, open.facts.startMs + 1);
  if (sources_.erase(call.lcn) != 0) updateMask();
  return recorder_->end(open.facts, clock_());
}

void CallRecording::receiverOn(const std::uint16_t* lcn) {
  if (!recorder_) return;
  const bool was = followedAny_;
  const std::uint16_t old = followed_;
  followedAny_ = lcn != nullptr;
  followed_ = lcn != nullptr ? *lcn : 0;
  if (was && (!followedAny_ || old != followed_)) {
    const auto it = open_.find(old);
    if (it != open_.end() && it->second.begun && site_ == nullptr) recorder_->listen(it->second.facts.callId, false, clock_());
  }
  if (!followedAny_ || (was && old == followed_)) return;
  const auto it = open_.find(followed_);
  if (it == open_.end()) return;
  Open& open = it->second;
  if (!open.facts.followed) {
    open.facts.followed = true;
    if (open.begun) recorder_->update(open.facts);
  }
  if (site_ != nullptr) return;
  if (!open.begun) begin(open, 0, clock_(), true);
  else recorder_->listen(open.facts.callId, true, clock_());
}

}  // namespace ltr
