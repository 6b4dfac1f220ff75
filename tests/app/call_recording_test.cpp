// The tracker's calls into recordings with a site input: a site input of
// the test's own that, as the SDR stage does, gives voice only for the
// channels asked for; calls said as the event report says them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "app/call_recording.h"
#include "app/voice_fanout.h"
#include "tests/support/files.h"
#include "tests/support/sound_check.h"
#include "tests/support/tone_site_input.h"

namespace ltr {
namespace {

constexpr double kVoiceRate = 8000;

using VoiceSiteInput = ltr::testing::ToneSiteInput;

// Three channels' voice, and a recorder of FLAC files taking its calls'
// voice from it beside whoever else listens.
struct RecordedSite {
  explicit RecordedSite(const char* name) : dir(name) {
    settings.folder = (dir / "rec").string();
    settings.format = RecordingFormat::flac;
    rec = std::make_unique<CallRecording>(settings, [this] { return input.counts(); }, false, true);
    rec->useSiteInput(voices);
    rec->start();
  }
  CallRecord call(std::uint16_t lcn) const {
    CallRecord c;
    c.lcn = lcn;
    c.target = {true, 0x20A, 'G', "", "2-010 020A", 50};
    c.priority = 50;
    return c;
  }
  ltr::testing::TempDir dir;
  VoiceSiteInput input{{851.0125e6, 851.0375e6, 851.0625e6}};
  VoiceFanOut voices{input};
  RecordingSettings settings;
  std::unique_ptr<CallRecording> rec;
  const CallRecording::Site site{"0001", "Riverside"};
};

// The recording at `path` lasts `seconds` and holds channel `lcn`'s tone
// alone (the other two at least 30 dB down).
void expectOnlyChannel(const std::string& path, double seconds, std::size_t lcn) {
  ASSERT_FALSE(path.empty()) << "no recording";
  const ltr::testing::SoundRead sound = ltr::testing::readSound(path);
  ASSERT_TRUE(sound.opened) << sound.error;
  EXPECT_NEAR(sound.seconds(), seconds, 0.1);
  const double own = ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(lcn));
  EXPECT_GT(own, 1e-3);
  for (std::size_t other = 0; other < 3; ++other) {
    if (other == lcn) continue;
    EXPECT_LT(ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(other)), own / 1000)
        << "channel " << other;
  }
}

// A call that begins before its channel's frequency is learned (the
// carrier not numbered yet) is recorded all the same, from where it began,
// from its own channel once the frequency says which that is.
TEST(CallRecordingSite, CallBegunBeforeItsFrequencyIsKnownRecordedWhole) {
  RecordedSite r("call-recording");
  CallRecord call = r.call(2);
  r.input.playTo(0.5);
  r.rec->callStarted(r.site, call, "c1", 1100000000500);
  r.input.playTo(1.0);
  call.frequency = "851.0375";
  r.rec->callUpdated(r.site, call);
  r.input.playTo(3.0);
  const std::string path = r.rec->callEnded(r.site, call, 1100000003000);
  r.rec->finish();
  expectOnlyChannel(path, 2.5, 1);
}

// Another listener on the same voice (the speaker, on the channel it
// follows) beside the recorder: the input demodulates what either asks for,
// each gets only its own channels, and the recording is whole all the same.
TEST(CallRecordingSite, RecordedBesideAnotherListenerOfTheVoice) {
  struct Listener final : ChannelVoiceSink {
    void voice(std::size_t channel, const float*, std::size_t n, std::uint64_t) override {
      if (channel < got.size()) got[channel] += n;
    }
    std::array<std::size_t, 3> got{};
  };
  RecordedSite r("call-recording-beside");
  Listener speaker;
  const std::size_t tap = r.voices.open();
  r.voices.route(tap, &speaker);
  r.voices.ask(tap, 0b001);
  CallRecord call = r.call(3);
  call.frequency = "851.0625";
  r.input.playTo(0.5);
  r.rec->callStarted(r.site, call, "c1", 1100000000500);
  r.input.playTo(1.5);
  // The speaker moves on mid-call; the recorder keeps its channel.
  r.voices.ask(tap, 0b010);
  r.input.playTo(2.5);
  const std::string path = r.rec->callEnded(r.site, call, 1100000002500);
  r.input.playTo(3.0);
  r.rec->finish();
  r.voices.route(tap, nullptr);
  r.input.playTo(3.5);
  EXPECT_NEAR(static_cast<double>(speaker.got[0]) / kVoiceRate, 1.5, 0.03);
  EXPECT_NEAR(static_cast<double>(speaker.got[1]) / kVoiceRate, 1.5, 0.03);
  EXPECT_EQ(speaker.got[2], 0u) << "the recorder's channel";
  expectOnlyChannel(path, 2.0, 2);
}

}  // namespace
}  // namespace ltr
