// The SDR as the receiver of the followed call, on a site input that hears
// a tone per channel: where the tracker sends the receiver is what is
// written, parked is silence, volume and squelch shape it, and a device that
// takes nothing never holds the one who pushes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture/platform_notice.h"
#include "capture/site_input.h"
#include "scanner/models.h"
#include "scanner/sdr_voice.h"
#include "scanner/voice_device.h"
#include "scanner/voice_player.h"
#include "scanner/voice_shaper.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/tone_site_input.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr double kVoiceRate = 12500;  // not the output's: the rate is converted
constexpr double kOutRate = 16000;
constexpr double kPi = 3.14159265358979323846;

using ltr::testing::ToneSiteInput;

double toneOf(std::size_t channel) { return ToneSiteInput::toneOf(channel); }

std::vector<std::int16_t> samplesOf(const std::string& bytes) {
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  return s;
}

// Amplitude (of full scale) of the tone at `hz` in samples [from, from + n).
double amplitudeAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz) {
  std::complex<double> sum;
  for (std::size_t i = 0; i < n && from + i < s.size(); ++i)
    sum += static_cast<double>(s[from + i]) / 32767.0 * std::polar(1.0, -2 * kPi * hz * static_cast<double>(i) / kOutRate);
  return 2 * std::abs(sum) / static_cast<double>(n);
}

bool allZero(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < from + n && i < s.size(); ++i)
    if (s[i] != 0) return false;
  return true;
}

ChannelTuning channelAt(const char* mhz) {
  ChannelTuning t;
  std::snprintf(t.frequencyText, sizeof t.frequencyText, "   %-8.8s", mhz);
  return t;
}

// The voice alone on the input: it asks the input itself.
SdrVoice::ChooseChannels choose(SiteInput& input) {
  return [&input](std::uint64_t mask) { input.setVoiceChannels(mask); };
}

struct Rig {
  Rig() : input({851.0125e6, 851.0375e6, 851.0625e6}, kVoiceRate) {}
  void start(double queueSeconds = 30) {
    voice = std::make_unique<SdrVoice>(input, choose(input), makeFileVoiceDevice((dir / "voice.raw").string()),
                                       kOutRate, queueSeconds);
    input.setVoiceSink(voice.get());
    scanner.setVoice(voice.get());
    for (ChannelTuning& c : channels) scanner.prepareTuning(c);
  }
  // The voice as written, once the player has finished.
  std::vector<std::int16_t> finish() {
    scanner.setVoice(nullptr);
    input.setVoiceSink(nullptr);
    voice.reset();
    return samplesOf(dir.read("voice.raw"));
  }
  TempDir dir{"sdr-voice"};
  ToneSiteInput input;
  NOSCANNER scanner;
  std::unique_ptr<SdrVoice> voice;
  ChannelTuning channels[3] = {channelAt("851.0125"), channelAt("851.0375"), channelAt("851.0625")};
};

constexpr std::size_t kSecond = static_cast<std::size_t>(kOutRate);

TEST(SdrVoice, PlaysTheChannelTheReceiverIsSentToAndSilenceWhileParked) {
  Rig r;
  r.start();
  // A receiver without commands still reaches what the SDR hears.
  EXPECT_FALSE(r.channels[1].hasTuneCommand());
  EXPECT_TRUE(r.channels[1].reachable());
  r.input.play(1.0);  // before any call: parked
  r.scanner.tuneTo(&r.channels[1]);
  EXPECT_EQ(r.input.voiceMask(), 2u);
  r.input.play(1.0);
  r.scanner.tuneTo(&r.channels[2]);
  r.input.play(1.0);
  r.scanner.tuneTo(nullptr);
  r.input.play(1.0);
  const std::vector<std::int16_t> s = r.finish();
  EXPECT_EQ(r.voice, nullptr);
  // The stream keeps the input's time, parked or not, within a block.
  EXPECT_NEAR(static_cast<double>(s.size()), 4.0 * kSecond, 0.02 * kSecond);
  const std::size_t win = kSecond / 2, skip = kSecond / 4;
  EXPECT_TRUE(allZero(s, 0, kSecond));
  EXPECT_NEAR(amplitudeAt(s, kSecond + skip, win, toneOf(1)), 0.15, 0.015);
  EXPECT_LT(amplitudeAt(s, kSecond + skip, win, toneOf(2)), 0.01);
  EXPECT_NEAR(amplitudeAt(s, 2 * kSecond + skip, win, toneOf(2)), 0.15, 0.015);
  EXPECT_LT(amplitudeAt(s, 2 * kSecond + skip, win, toneOf(1)), 0.01);
  EXPECT_TRUE(allZero(s, 3 * kSecond + kSecond / 50, kSecond - kSecond / 25));
}

TEST(SdrVoice, OnlyTheChannelsTheInputHearsAreReachableWithoutCommands) {
  Rig r;
  r.start();
  // 851.0150 is 2.5 kHz off a channel: still it; 851.0500 lies between two; 860 outside the band.
  for (auto [text, channel] : std::vector<std::pair<const char*, int>>{
           {"851.0125", 0}, {"851.0150", 0}, {"851.0625", 2}, {"851.0500", -1}, {"860.0000", -1}, {"    5", -1}}) {
    SCOPED_TRACE(text);
    ChannelTuning t = channelAt(text);
    r.scanner.prepareTuning(t);
    EXPECT_EQ(t.voiceChannel, channel);
    EXPECT_EQ(t.reachable(), channel >= 0);
  }
  r.finish();
}

// A receiver steered by commands beside the SDR: each is sent where it reaches.
TEST(SdrVoice, AHardwareReceiverIsSteeredBesideIt) {
  ToneSiteInput input({851.0125e6}, kVoiceRate);
  TempDir dir("sdr-voice-beside");
  SdrVoice voice(input, choose(input), makeFileVoiceDevice((dir / "voice.raw").string()), kOutRate, 2);
  input.setVoiceSink(&voice);
  R10 receiver(nullptr, 9600);
  receiver.setVoice(&voice);
  ChannelTuning heard = channelAt("851.0125"), elsewhere = channelAt("852.5000");
  receiver.prepareTuning(heard);
  receiver.prepareTuning(elsewhere);
  EXPECT_TRUE(heard.hasTuneCommand());
  EXPECT_TRUE(elsewhere.reachable());
  EXPECT_EQ(elsewhere.voiceChannel, -1);
  receiver.tuneTo(&heard);
  EXPECT_EQ(voice.followed(), 0);
  EXPECT_EQ(receiver.current, &heard);
  receiver.tuneTo(&elsewhere);  // only the receiver goes there: the SDR is silent
  EXPECT_EQ(voice.followed(), -1);
  EXPECT_EQ(receiver.current, &elsewhere);
  receiver.setVoice(nullptr);
}

TEST(SdrVoice, VolumeIsGainAndSquelchMutesTheHissOfNoCarrier) {
  Rig r;
  r.start();
  r.scanner.tuneTo(&r.channels[0]);
  r.input.play(0.5);                  // volume 130: half
  r.scanner.changeVolume(180);        // +10 dB
  r.input.play(0.5);
  r.scanner.changeVolume(0);          // off
  r.input.play(0.5);
  r.scanner.changeVolume(130);
  r.input.carrier[0] = false;        // hang time: the carrier is gone
  r.input.play(0.5);                  // squelch at its start value 80: muted
  r.scanner.changeSquelch(0);         // open: the hiss comes through
  r.input.play(0.5);
  r.scanner.changeSquelch(80);
  r.input.carrier[0] = true;         // the talker again
  r.input.play(0.5);
  const std::vector<std::int16_t> s = r.finish();
  const std::size_t half = kSecond / 2, win = kSecond / 4, skip = kSecond / 8;
  const double unity = amplitudeAt(s, skip, win, toneOf(0));
  EXPECT_NEAR(unity, 0.15, 0.015);
  EXPECT_NEAR(amplitudeAt(s, half + skip, win, toneOf(0)) / unity, std::pow(10.0, 0.5), 0.1);
  EXPECT_TRUE(allZero(s, 2 * half + kSecond / 50, half - kSecond / 25));
  EXPECT_TRUE(allZero(s, 3 * half + kSecond / 20, half - kSecond / 10));
  EXPECT_FALSE(allZero(s, 4 * half + kSecond / 20, half - kSecond / 10));
  EXPECT_NEAR(amplitudeAt(s, 5 * half + skip, win, toneOf(0)), 0.15, 0.015);
}

TEST(VoiceShaper, VolumeStepsAndSquelchLevelsAreMonotonic) {
  EXPECT_EQ(VoiceShaper::gainOf(0), 0.0);
  EXPECT_DOUBLE_EQ(VoiceShaper::gainOf(130), 0.5);
  EXPECT_NEAR(VoiceShaper::gainOf(135) / VoiceShaper::gainOf(130), std::pow(10.0, 0.05), 1e-9);
  EXPECT_DOUBLE_EQ(VoiceShaper::gainOf(300), VoiceShaper::gainOf(255));
  for (int s = 1; s < 255; ++s) EXPECT_GT(VoiceShaper::noiseLimitDb(s), VoiceShaper::noiseLimitDb(s + 1));
}

// A FIFO nobody reads: what is pushed never waits, the excess is dropped and
// said once; a reader that comes later gets the voice from then on.
TEST(VoicePlayer, AFifoNobodyReadsDropsAndSaysSoOnceThenAReaderGetsTheVoice) {
  TempDir dir("voice-fifo");
  const std::string fifo = (dir / "voice.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto dropNotices = [] {
    int n = 0;
    for (const std::string& t : platformNotices()) n += t.find("samples dropped") != std::string::npos;
    return n;
  };
  const int before = dropNotices();
  auto player = std::make_unique<VoicePlayer>(makeFileVoiceDevice(fifo), 4000);
  std::vector<std::int16_t> block(160, 1000);
  for (int i = 0; i < 1000; ++i) player->push(block.data(), block.size());  // 10 s of voice
  EXPECT_GE(player->dropped(), 160000u - 4000u);
  EXPECT_EQ(dropNotices(), before + 1);

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string got;
  ASSERT_TRUE(testing::pollUntil([&] {
    player->push(block.data(), block.size());
    char buf[4096];
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got.size() >= 20000;
  }, 10s));
  for (std::int16_t v : samplesOf(got)) ASSERT_EQ(v, 1000);
  // The reader goes away: the player opens the FIFO again, and ends without waiting for one.
  ::close(reader);
  for (int i = 0; i < 100; ++i) player->push(block.data(), block.size());
  player.reset();
  EXPECT_EQ(dropNotices(), before + 1);
}

// ALSA for real, without a sound card: the default device of this test's
// own configuration is a file over the null device.
TEST(VoicePlayer, AlsaDefaultPlaysWhatIsPushed) {
  TempDir dir("voice-alsa");
  const std::string out = (dir / "alsa.raw").string();
  dir.write(".asoundrc", "pcm.!default { type file slave.pcm { type null } file \"" + out + "\" format \"raw\" }\n");
  ::setenv("HOME", dir.path().c_str(), 1);
  auto player = std::make_unique<VoicePlayer>(makeAlsaVoiceDevice("default", kOutRate), 32000);
  std::vector<std::int16_t> ramp(16000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i % 2000 - 1000);
  player->push(ramp.data(), ramp.size());
  ASSERT_TRUE(testing::pollUntil([&] { return player->written() == ramp.size(); }, 10s));
  player.reset();
  const std::vector<std::int16_t> s = samplesOf(dir.read("alsa.raw"));
  ASSERT_GE(s.size(), ramp.size());
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), s.begin()));
}

TEST(VoicePlayer, AnAlsaDeviceThatCannotBeOpenedIsSaidOnceAndHoldsNothing) {
  const std::size_t before = platformNotices().size();
  auto player = std::make_unique<VoicePlayer>(makeAlsaVoiceDevice("no_such_device_here", kOutRate), 4000);
  ASSERT_TRUE(testing::pollUntil([&] { return platformNotices().size() > before; }, 10s));
  const std::vector<std::int16_t> block(8000, 5);
  player->push(block.data(), block.size());
  player.reset();
  const std::vector<std::string> all = platformNotices();
  EXPECT_NE(all[before].find("Voice: ALSA no_such_device_here: "), std::string::npos) << all[before];
  // What it could not take is no news.
  EXPECT_EQ(all.size(), before + 1);
}

}  // namespace
}  // namespace ltr
