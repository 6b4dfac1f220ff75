// The tracker's calls into recordings with a site input: a site input of
// the test's own that, as the SDR stage does, gives voice only for the
// channels asked for; calls said as the event report says them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/call_recording.h"
#include "app/voice_fanout.h"
#include "capture/edge_ring.h"
#include "capture/site_input.h"
#include "slicer/timer_rate.h"
#include "tests/support/files.h"
#include "tests/support/sound_check.h"
#include "tests/support/tone_site_input.h"

namespace ltr {
namespace {

constexpr double kVoiceRate = 8000;

using VoiceSiteInput = ltr::testing::ToneSiteInput;

// A call that begins before its channel's frequency is learned (the
// carrier not numbered yet) is recorded all the same, from where it began,
// from its own channel once the frequency says which that is.
TEST(CallRecordingSite, CallBegunBeforeItsFrequencyIsKnownRecordedWhole) {
  ltr::testing::TempDir dir("call-recording");
  VoiceSiteInput input({851.0125e6, 851.0375e6, 851.0625e6});
  VoiceFanOut voices(input);
  RecordingSettings settings;
  settings.folder = (dir / "rec").string();
  settings.format = RecordingFormat::flac;
  CallRecording rec(settings, [&] { return input.counts(); }, false, true);
  rec.useSiteInput(voices);
  rec.start();
  const CallRecording::Site site{"0001", "Riverside"};
  CallRecord call;
  call.lcn = 2;
  call.target = {true, 0x20A, 'G', "", "2-010 020A", 50};
  call.priority = 50;
  input.playTo(0.5);
  rec.callStarted(site, call, "c1", 1100000000500);
  input.playTo(1.0);
  call.frequency = "851.0375";
  rec.callUpdated(site, call);
  input.playTo(3.0);
  const std::string path = rec.callEnded(site, call, 1100000003000);
  rec.finish();
  ASSERT_FALSE(path.empty()) << "no recording";
  const ltr::testing::SoundRead sound = ltr::testing::readSound(path);
  ASSERT_TRUE(sound.opened) << sound.error;
  EXPECT_NEAR(sound.seconds(), 2.5, 0.1);
  const double own = ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(1));
  EXPECT_GT(own, 1e-3);
  for (std::size_t other : {0u, 2u})
    EXPECT_LT(ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(other)), own / 1000);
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
  ltr::testing::TempDir dir("call-recording-beside");
  VoiceSiteInput input({851.0125e6, 851.0375e6, 851.0625e6});
  VoiceFanOut voices(input);
  Listener speaker;
  const std::size_t tap = voices.open();
  voices.route(tap, &speaker);
  voices.ask(tap, 0b001);
  RecordingSettings settings;
  settings.folder = (dir / "rec").string();
  settings.format = RecordingFormat::flac;
  CallRecording rec(settings, [&] { return input.counts(); }, false, true);
  rec.useSiteInput(voices);
  rec.start();
  const CallRecording::Site site{"0001", "Riverside"};
  CallRecord call;
  call.lcn = 3;
  call.frequency = "851.0625";
  call.target = {true, 0x20A, 'G', "", "2-010 020A", 50};
  call.priority = 50;
  input.playTo(0.5);
  rec.callStarted(site, call, "c1", 1100000000500);
  input.playTo(1.5);
  // The speaker moves on mid-call; the recorder keeps its channel.
  voices.ask(tap, 0b010);
  input.playTo(2.5);
  const std::string path = rec.callEnded(site, call, 1100000002500);
  input.playTo(3.0);
  rec.finish();
  voices.route(tap, nullptr);
  input.playTo(3.5);
  EXPECT_NEAR(static_cast<double>(speaker.got[0]) / kVoiceRate, 1.5, 0.03);
  EXPECT_NEAR(static_cast<double>(speaker.got[1]) / kVoiceRate, 1.5, 0.03);
  EXPECT_EQ(speaker.got[2], 0u) << "the recorder's channel";
  ASSERT_FALSE(path.empty()) << "no recording";
  const ltr::testing::SoundRead sound = ltr::testing::readSound(path);
  ASSERT_TRUE(sound.opened) << sound.error;
  EXPECT_NEAR(sound.seconds(), 2.0, 0.1);
  const double own = ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(2));
  EXPECT_GT(own, 1e-3);
  for (std::size_t other : {0u, 1u})
    EXPECT_LT(ltr::testing::tonePower(sound.samples, sound.rate, VoiceSiteInput::toneOf(other)), own / 1000);
}

}  // namespace
}  // namespace ltr
