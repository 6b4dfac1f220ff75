// A voice receiver beside the scanner (the SDR) goes where call following
// sends the receiver: the best call within the threshold, its hang time,
// the held group, the park; it reaches only the channels it hears.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scanner/voice_receiver.h"
#include "site_fixture.h"

namespace ltr {
namespace {

using testing::systemFileWithChannels;
using testing::writeFile;

// Hears channels 2 and 5 of the fixture's plan (851.0375 and 851.1125) as its 0 and 1.
class HeardChannels final : public VoiceReceiver {
 public:
  int channelOf(const ChannelTuning& a) const override {
    if (std::strstr(a.frequencyText, "851.0375") != nullptr) return 0;
    if (std::strstr(a.frequencyText, "851.1125") != nullptr) return 1;
    return -1;
  }
  void follow(int channel) override {
    if (moves.empty() || moves.back() != channel) moves.push_back(channel);
  }
  void setVolume(std::int32_t level) override { volume = level; }
  void setSquelch(std::int32_t level) override { squelch = level; }
  int now() const { return moves.empty() ? -1 : moves.back(); }

  std::vector<int> moves;
  std::int32_t volume = -1, squelch = -1;
};

class VoiceFollowing : public testing::SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    writeFile("1234Sys.txt", systemFileWithChannels(8));
    scanner.setVoice(&voice);
    startTracker();
  }
  void TearDown() override {
    SiteFixture::TearDown();
    scanner.setVoice(nullptr);
  }
  void call(int lcn, std::uint16_t group, std::uint8_t priority) {
    sys().findGroup(group)->priority = priority;
    sys().passportCall(static_cast<std::uint16_t>(lcn), group, 0);
  }
  void keep(int lcn, std::uint16_t group) { sys().passportCall(static_cast<std::uint16_t>(lcn), group, 0); }

  HeardChannels voice;
};

TEST_F(VoiceFollowing, ItGoesWhereTheReceiverGoesAndIsSilentWhereItCannotHear) {
  EXPECT_EQ(voice.volume, Scanner::kInitialVolume);
  EXPECT_EQ(voice.squelch, Scanner::kInitialSquelch);
  EXPECT_EQ(sys().channels[1].tuning.voiceChannel, 0);
  EXPECT_EQ(sys().channels[2].tuning.voiceChannel, -1);
  switches.delayTicks = 14;
  call(2, 0x10, 20);
  tick();
  ASSERT_EQ(tunedLcn(), 2);
  EXPECT_EQ(voice.now(), 0);
  // Its hang time keeps it there; a better call on a channel the SDR does
  // not hear takes the scanner, and leaves the SDR silent.
  for (int i = 0; i < 5; ++i) tick();
  ASSERT_EQ(sys().channels[1].state, kChannelHang);
  EXPECT_EQ(voice.now(), 0);
  call(3, 0x11, 10);
  tick();
  ASSERT_EQ(tunedLcn(), 3);
  EXPECT_EQ(voice.now(), -1);
  // Above the threshold: not followed.
  for (int i = 0; i < 40; ++i) tick();
  call(5, 0x12, 60);
  tick();
  EXPECT_EQ(tunedLcn(), 0);
  EXPECT_EQ(voice.now(), -1);
  // Held, the group is followed wherever it talks, its priority aside.
  sys().holdId(0x12, false);
  keep(5, 0x12);
  tick();
  EXPECT_EQ(tunedLcn(), 5);
  EXPECT_EQ(voice.now(), 1);
  EXPECT_EQ(voice.moves, (std::vector<int>{-1, 0, -1, 1}));
}

}  // namespace
}  // namespace ltr
