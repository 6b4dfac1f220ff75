// Site identification: five bursts in a row of one site id, the model
// replaced on a new site (the old one saved first), the protocol settings
// a new model takes, and the bursts each handler drops.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/safe_save.h"
#include "site_fixture.h"
#include "tools/encode/edge_synth.h"
#include "tracker/tracker_observer.h"

namespace ltr {
namespace {

using testing::readFile;
using testing::screenRow;
using testing::systemFileWithChannels;
using testing::writeFile;

class SiteIdentification : public testing::SiteFixture {};

TEST_F(SiteIdentification, FifthBurstInARowConfirmsTheSiteAndLaterOnesDriveTheUpdate) {
  writeFile("0001Sys.txt", systemFileWithChannels(5));
  startTracker();
  ASSERT_TRUE(tracker->onPlaceholder());
  EXPECT_EQ(sys().systemId, 0x1234);
  EXPECT_EQ(tracker->currentSiteId, 1234);

  regular(1, 3, 3, 10, 0, 4);
  regular(0, 3, 3, 10, 0);  // breaks the run
  regular(1, 3, 3, 10, 0, 4);
  EXPECT_TRUE(tracker->onPlaceholder());
  EXPECT_EQ(tracker->goodBursts, 9u);

  regular(1, 3, 3, 10, 0);
  ASSERT_FALSE(tracker->onPlaceholder());
  EXPECT_EQ(sys().systemId, 1);
  EXPECT_EQ(tracker->currentSiteId, 1);
  EXPECT_STREQ(sys().describe(), "LTR Regular");
  EXPECT_EQ(sys().systemType, 40);
  EXPECT_EQ(sys().freqList->planLetter, '0');
  EXPECT_EQ(sys().channelTable().bandPlanLetter, '0');
  EXPECT_STREQ(sys().bankLetters, "55555555");
  // The confirming burst put the call up; no update has run on it yet.
  EXPECT_EQ(sys().channels[2].state, kChannelActive);
  EXPECT_EQ(sys().channels[2].primary->id, 0x030A);
  EXPECT_EQ(tunedLcn(), 0);

  regular(1, 3, 3, 10, 0);
  EXPECT_EQ(tunedLcn(), 3);
  EXPECT_EQ(sys().channels[2].hits, 1u);
  regular(1, 3, 3, 10, 0);
  EXPECT_EQ(sys().channels[2].hits, 2u);
}

// Counts whatever the observer is told.
class CountingObserver final : public TrackerObserver {
 public:
  void siteConfirmed(const TrunkSys&) override { ++told; }
  void channelLearned(const TrunkSys&, std::uint16_t, const std::string&) override { ++told; }
  void updated(TrunkSys&) override { ++told; }
  void receiverMoved(TrunkSys&, const frequencyAssignment*) override { ++told; }
  void receiverNotAttached(TrunkSys&) override { ++told; }
  void holdChanged(const TrunkSys&, HoldMode, const CallParty&) override { ++told; }
  void passportLine(const TrunkSys&, const PassportLine&) override { ++told; }
  int told = 0;
};

TEST_F(SiteIdentification, TheStartUpModelIsNoSiteAndWhatItHeardGoesToTheFirstSite) {
  writeFile("0001Sys.txt", systemFileWithChannels(2));
  CountingObserver observer;
  settings.observer = &observer;
  startTracker();
  regular(1, 9, 2, 10, 0, 4);  // channel 9 is not in the file
  sys().update();
  sys().holdId(0x0020, false);
  sys().update();
  sys().showNeighbor(5, 0x0100);
  EXPECT_EQ(observer.told, 0);
  EXPECT_TRUE(sys().saveAll());
  EXPECT_EQ(screenRow(43, 1, 36), "No site confirmed yet: nothing saved");
  sys().releaseHold();

  regular(1, 9, 2, 10, 0);  // the fifth in a row confirms site 0001
  ASSERT_FALSE(tracker->onPlaceholder());
  // The four bursts before it were this site's: channel 9 is learned at its
  // third sighting, and its call is up.
  ASSERT_EQ(sys().channelCount, 3);
  EXPECT_EQ(sys().channels[2].lcn, 9);
  EXPECT_EQ(sys().channels[2].state, kChannelActive);
  EXPECT_EQ(sys().channels[2].primary->id, 0x020A);
  tracker->endTracker();
  for (const char* name : {"1234Page.txt", "1234Sys.txt", "1234Grp.txt", "1234Ids.txt", "1234Ptch.txt"})
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::exists("0001Page.txt"));
  EXPECT_NE(readFile("0001Sys.txt").find("  v0x009   ,9,ffff,"), std::string::npos) << readFile("0001Sys.txt");
}

TEST_F(SiteIdentification, ACallOnAChannelWithoutAFrequencyIsSaidOnceNotParkedInSilence) {
  writeFile("0001Sys.txt", systemFileWithChannels(2));
  startTracker();
  regular(1, 9, 2, 10, 0, 5);  // channel 9 is learned from the bursts: no frequency
  regular(1, 9, 2, 10, 0, 3);
  EXPECT_EQ(tunedLcn(), 0);
  const std::string note = "Channel 9 cannot be tuned: no frequency. Add \"   <MHz>,9\" to 0001Sys.txt";
  EXPECT_EQ(screenRow(43, 1, static_cast<int>(note.size())), note);
  regular(1, 9, 2, 10, 0, 5);
  tick(20);
  regular(1, 9, 2, 10, 0, 5);
  const std::string page = readFile("0001Page.txt");
  EXPECT_EQ(page.find(note), page.rfind(note)) << page;
  EXPECT_NE(page.find(note), std::string::npos) << page;
}

TEST_F(SiteIdentification, RegularBurstsThatStartNoCallOrAreDropped) {
  writeFile("0001Sys.txt", systemFileWithChannels(5));
  startTracker();
  // Out-of-range channels drop the whole burst, though it counts as good.
  regular(1, 21, 3, 10, 0, 5);
  regular(1, 0, 3, 10, 0, 5);
  regular(1, 3, 3, 10, 21, 5);
  EXPECT_TRUE(tracker->onPlaceholder());
  EXPECT_EQ(tracker->goodBursts, 15u);

  // Group 253 identifies the site and learns the free channel, but starts no call.
  regular(1, 2, 2, 253, 9, 7);
  ASSERT_FALSE(tracker->onPlaceholder());
  EXPECT_EQ(sys().channels[1].state, kChannelIdle);
  ASSERT_EQ(sys().channelCount, 6);  // the third sighting on the new model
  EXPECT_EQ(sys().channels[5].lcn, 9);

  // Area 0 of a known area-1 site never reaches identification.
  const std::uint32_t before = tracker->siteFilter.repeats;
  regular(0, 3, 3, 10, 0, 6);
  EXPECT_EQ(sys().systemId, 1);
  EXPECT_EQ(tracker->siteFilter.lastId, 1);
  EXPECT_EQ(tracker->siteFilter.repeats, before);
  EXPECT_EQ(sys().channels[2].state, kChannelIdle);

  const std::uint32_t good = tracker->goodBursts;
  tracker->handleTrackerFrame(checked(damaged(encodeRegular({1, 3, 3, 10, 0}), Damage::checkBit), 1));
  EXPECT_EQ(tracker->badBursts, 1u);
  EXPECT_EQ(tracker->goodBursts, good);
}

TEST_F(SiteIdentification, SiteIdChangingEveryFewBurstsNeverReplacesTheModel) {
  startTracker();
  for (int round = 0; round < 20; ++round) regular(static_cast<unsigned>(round & 1), 3, 3, 10, 0, 4);
  EXPECT_TRUE(tracker->onPlaceholder());
  EXPECT_EQ(tracker->goodBursts, 80u);
}

TEST_F(SiteIdentification, MultiNetCountsNothingBeforeItsXorsAreLearned) {
  startTracker();
  // Nothing learned: accepted by the check, but bad for the tracker.
  multiNet({0, 3, 3, 10, 1, 300, 0});
  EXPECT_EQ(tracker->badBursts, 1u);
  EXPECT_EQ(tracker->goodBursts, 0u);
  // A frame the learned check byte rejects reaches no handler at all.
  learnMultiNet({0x35, 0x5A});
  tracker->handleTrackerFrame(checked(encodeMultiNet({0, 3, 3, 10, 1, 300, 0}, {0x36, 0x5A}), 2));
  EXPECT_EQ(tracker->badBursts, 1u);
  EXPECT_EQ(tracker->goodBursts, 0u);
}

TEST_F(SiteIdentification, MultiNetSiteMarksCwIdAndDataChannelsAndNamesCallers) {
  writeFile("5a35Sys.txt", systemFileWithChannels(5, "Hill"));
  writeFile("5a35Grp.txt", ";VER=3\n030A,7,0,\"Fire\",0,0,0\n");
  startTracker();
  learnMultiNet({0x35, 0x5A});
  multiNet({0, 2, 2, 238, 0, 10, 0}, 5);
  ASSERT_EQ(sys().systemId, 0x5A35);
  EXPECT_STREQ(sys().describe(), "LTR Multi-Net");
  EXPECT_EQ(sys().freqList->planLetter, '8');
  EXPECT_EQ(sys().channels[1].state, kChannelCwId);

  multiNet({0, 4, 3, 255, 1, 0x1FFF, 0});
  EXPECT_EQ(sys().channels[3].state, kChannelData);
  // The idle pattern on the free channel itself marks nothing.
  multiNet({0, 1, 3, 255, 1, 0x1FFF, 0});
  EXPECT_EQ(sys().channels[0].state, kChannelIdle);

  multiNet({0, 5, 3, 10, 0, 300, 0});
  const frequencyAssignment& call = sys().channels[4];
  ASSERT_EQ(call.state, kChannelActive);
  EXPECT_EQ(call.primary->id, 0x030A);
  ASSERT_NE(call.secondary, nullptr);
  EXPECT_EQ(call.secondary->id, 300);
  EXPECT_STREQ(call.secondary->title, "[#030A]Fire");

  switches.verbose = 0;
  multiNet({0, 3, 3, 11, 0, 301, 0});
  EXPECT_EQ(sys().channels[2].primary->id, 0x030B);
  EXPECT_EQ(sys().channels[2].secondary, nullptr);
  EXPECT_EQ(sys().radios->lookup(301, 1, 0), nullptr);

  // Channel numbers the plan cannot have, and unkey free numbers, drop the burst.
  const std::uint32_t repeats = tracker->siteFilter.repeats;
  tracker->siteFilter.repeats = 1;
  multiNet({0, 839, 3, 12, 0, 302, 0});
  multiNet({0, 3, 3, 12, 1021, 302, 0});
  EXPECT_EQ(tracker->siteFilter.repeats, 1u);
  EXPECT_EQ(sys().channels[2].primary->id, 0x030B);
  tracker->siteFilter.repeats = repeats;
}

TEST_F(SiteIdentification, PassportSiteMessageByFramerStateAndItsPlanLetter) {
  startTracker();
  struct Case {
    int channel;
    int frameState;
    bool identifies;
  };
  const Case cases[] = {
      {0x700, 0, false}, {0x701, 3, false}, {0x701, 0, true}, {0x700, 3, true}};
  for (const Case& c : cases) {
    tracker->siteFilter = SiteFilter{};
    passport({1, static_cast<unsigned>(c.channel), 0x22, 0x0003, 1, 0}, c.frameState, 5);
    EXPECT_EQ(tracker->siteFilter.repeats == 5, c.identifies) << c.channel << " " << c.frameState;
  }
  ASSERT_EQ(sys().systemId, 0x1022);
  EXPECT_STREQ(sys().describe(), "LTR Passport");
  EXPECT_EQ(sys().systemType, 68);
  // A model whose files left the plan at '8' takes the site's band.
  EXPECT_EQ(sys().freqList->planLetter, 'D');
  EXPECT_EQ(tracker->chooseFormat(40), 68);
  EXPECT_EQ(tracker->chooseFormat(68), 68);

  // Another DCC's bursts are dropped; calls, CW Id and channel learning on this one.
  passport({2, 5, 0x22, 0x0100, 0, 7}, 3, 3);
  EXPECT_EQ(sys().channelCount, 0);
  passport({1, 5, 0x22, 0x0100, 0, 7}, 3, 3);
  ASSERT_EQ(sys().channelCount, 2);
  EXPECT_EQ(sys().channels[0].lcn, 5);
  EXPECT_EQ(sys().channels[0].state, kChannelActive);
  EXPECT_EQ(sys().channels[0].primary->id, 0x0100);
  EXPECT_EQ(sys().channels[1].lcn, 7);
  passport({1, 7, 0x22, 0xFFFF, 2, 0});
  EXPECT_EQ(sys().channels[1].state, kChannelCwId);
  passport({1, 9, 0x22, 0x0200, 5, 0x7FA}, 3, 3);
  EXPECT_EQ(sys().channelCount, 3);
  EXPECT_EQ(sys().channels[2].state, kChannelIdle);
}

TEST_F(SiteIdentification, PlaceholderAndPrefixTwinBothGetModelsOfTheirOwn) {
  startTracker();
  EXPECT_EQ(tracker->chooseFormat(40), 40);
  // The id 1234 decimal (0x04D2) is a real site, not the placeholder.
  learnMultiNet({0xD2, 0x04});
  multiNet({0, 3, 3, 10, 0, 300, 0}, 5);
  ASSERT_FALSE(tracker->onPlaceholder());
  EXPECT_EQ(sys().systemId, 0x04D2);
  EXPECT_STREQ(sys().files.idPrefix, "04d2");
  EXPECT_STREQ(sys().describe(), "LTR Multi-Net");
}

// What the user entered and the channels learned survive a site change
// and a restart; the placeholder and an unsaved model keep their files.
TEST_F(SiteIdentification, SiteChangeSavesTheSiteLeftBehind) {
  writeFile("0001Sys.txt", systemFileWithChannels(2, "North"));
  writeFile("1234Grp.txt", ";VER=3\n0010,7,5,\"Placeholder\",0,0,0\n");
  std::vector<std::string> events;
  startTracker();
  tracker->onModelGoing([&](TrunkSys& old) { events.push_back("going " + std::string(old.files.idPrefix)); });
  tracker->onModelBuilt([&](TrunkSys& now) { events.push_back("built " + std::string(now.files.idPrefix)); });
  sys().findGroup(0x0020);  // would be written if the placeholder were saved
  regular(1, 2, 2, 10, 0, 5);
  designation* fire = sys().findGroup(0x020A);
  fire->setTitle("Fire");
  fire->priority = 12;
  regular(1, 9, 2, 10, 0, 3);  // the third call on 9 learns it
  ASSERT_EQ(sys().channelCount, 3);
  ASSERT_EQ(sys().channels[2].state, kChannelActive);

  passport({1, 0x701, 0x22, 0x0003, 1, 0}, 0, 5);
  ASSERT_EQ(sys().systemId, 0x1022);
  EXPECT_EQ(events, (std::vector<std::string>{"going 1234", "built 0001", "going 0001", "built 1022"}));
  EXPECT_EQ(readFile("1234Grp.txt"), ";VER=3\n0010,7,5,\"Placeholder\",0,0,0\n");
  EXPECT_NE(readFile("0001Grp.txt").find("020a,7,12,\"Fire\""), std::string::npos);
  const std::string north = readFile("0001Sys.txt");
  EXPECT_NE(north.find("North\n"), std::string::npos);
  EXPECT_NE(north.find("  v0x009   ,9,ffff,"), std::string::npos) << north;

  // A model the user chose not to save is left as its files have it.
  sys().findGroup(0x0300)->setTitle("Lost on purpose");
  sys().discardChanges();
  regular(1, 2, 2, 10, 0, 5);
  EXPECT_FALSE(std::filesystem::exists("1022Grp.txt"));

  // A restart on the first site finds what was entered there.
  tracker->endTracker();
  tracker.reset();
  startTracker();
  regular(1, 2, 2, 10, 0, 5);
  ASSERT_EQ(sys().systemId, 1);
  const designation* again = sys().groups->lookup(0x020A, 1, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->title, "Fire");
  EXPECT_EQ(again->priority, 12);
  // Channel 1 never carried anything, but its line is the user's: kept.
  ASSERT_EQ(sys().channelCount, 3);
  EXPECT_EQ(sys().channels[0].lcn, 1);
  EXPECT_EQ(sys().channels[2].lcn, 9);
}

TEST_F(SiteIdentification, FailedSaveOnSiteChangeStaysOnRow43) {
  startTracker();
  regular(1, 2, 2, 10, 0, 5);
  sys().findGroup(0x0020)->setTitle("Kept");
  std::filesystem::create_directory(newContentName("0001Grp.txt"));
  passport({1, 0x701, 0x22, 0x0003, 1, 0}, 0, 5);
  ASSERT_EQ(sys().systemId, 0x1022);
  EXPECT_EQ(screenRow(43, 1, 26), "NOT SAVED: open of group f");
  std::filesystem::remove(newContentName("0001Grp.txt"));
}

TEST_F(SiteIdentification, FrameIndicatorSpinsOnePositionPerBurstOfEachProtocol) {
  startTracker();
  regular(1, 3, 3, 10, 0);
  EXPECT_EQ(screenRow(1, 51, 51), " ");  // indicator off: nothing drawn
  switches.frameIndicator = 1;
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    regular(1, 3, 3, 10, 0);
    seen += screenRow(1, 51, 51);
  }
  EXPECT_EQ(seen, "/|\\-/");
  passport({1, 5, 0x22, 0x0100, 0, 0});  // a spinner of its own
  EXPECT_EQ(screenRow(1, 51, 51), "/");
}

TEST_F(SiteIdentification, DamagedSiteFilesAndMoreThan32ChannelsKeepItRunning) {
  std::string junk = "Junk\nMAP=\x01\x02zz\nPLAN=8\n";
  junk += std::string(5000, 'x') + ",1\n";
  constexpr char kBinary[] = "\0\0,,,\xff\xfe,2,zz,\n";
  junk += std::string(kBinary, sizeof kBinary - 1);
  junk += "   851.0125,99999999999999999999,ffffffffffff,fffffffffffffffff\n";
  writeFile("1022Sys.txt", junk);
  startTracker();
  passport({1, 0x701, 0x22, 0x0000, 1, 0}, 0, 5);
  ASSERT_EQ(sys().systemId, 0x1022);
  for (unsigned lcn = 1; lcn <= 40; ++lcn) passport({1, lcn, 0x22, 0x0100 + lcn, 0, 0}, 3, 3);
  EXPECT_EQ(sys().channelCount, 32);
  EXPECT_EQ(screenRow(43, 1, 20), "Too Many Frequencies");
  passport({1, 0x700, 0x22, 0x0000, 1, 0}, 3);  // an update of the site
  EXPECT_NE(tunedLcn(), 0);
}

// A group file whose entry is broken ends the run with its message; the
// site left behind has been saved by then.
TEST_F(SiteIdentification, BrokenGroupFileOfTheNextSiteStopsAfterTheOldSiteIsSaved) {
  writeFile("1022Grp.txt", ";VER=3\n,,,,\n");
  startTracker();
  regular(1, 2, 2, 10, 0, 5);
  sys().findGroup(0x0020)->setTitle("Kept");
  EXPECT_FATAL(passport({1, 0x701, 0x22, 0x0003, 1, 0}, 0, 5), "bad Group designation entry.\n,,,,\n\n");
  EXPECT_NE(readFile("0001Grp.txt").find("\"Kept\""), std::string::npos);
}

// The whole chain: a Regular site's bursts as slicer edges through the
// tracker's decoder reach the handlers and steer the receiver.
TEST_F(SiteIdentification, RegularSiteFromSlicerEdgesIsFollowed) {
  writeFile("0001Sys.txt", systemFileWithChannels(5));
  startTracker();
  std::vector<EncodedFrame> frames(8, encodeRegular({1, 4, 4, 33, 2}));
  for (const EdgeSample s : edgeSamplesForBits(backToBack(frames), EdgeTiming{})) decoder.drainOne(s);
  ASSERT_EQ(sys().systemId, 1);
  EXPECT_GE(tracker->goodBursts, 7u);
  EXPECT_EQ(sys().channels[3].primary->id, 0x0421);
  EXPECT_EQ(tunedLcn(), 4);
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

// On a Passport site every frame is checked as Passport, whatever length
// the framer found it at: Regular bursts only count as bad ones.
TEST_F(SiteIdentification, FramesOfAKnownSiteAreCheckedAsItsFormat) {
  startTracker();
  passport({1, 0x701, 0x22, 0x0003, 1, 0}, 0, 5);
  ASSERT_EQ(sys().systemType, 68);
  std::vector<int> lengths;
  decoder.setBurstHandler(
      [&](const CheckedBurst& c) {
        lengths.push_back(c.frameLength);
        tracker->handleTrackerFrame(c);
      },
      [&](int length) { return tracker->chooseFormat(length); });
  const std::uint32_t good = tracker->goodBursts;
  std::vector<EncodedFrame> frames(6, encodeRegular({1, 4, 4, 33, 2}));
  for (const EdgeSample s : edgeSamplesForBits(backToBack(frames), EdgeTiming{})) decoder.drainOne(s);
  ASSERT_FALSE(lengths.empty());
  EXPECT_EQ(lengths, std::vector<int>(lengths.size(), 68));
  EXPECT_EQ(tracker->goodBursts, good);
  EXPECT_GE(tracker->badBursts, 1u);
  EXPECT_EQ(sys().channelCount, 0);
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

TEST(SiteFilterTest, FifthInARowConfirmsEveryIdZeroIncludedAndStaysConfirmed) {
  struct Case {
    std::vector<std::uint16_t> ids;
    std::vector<bool> confirmed;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {false, false, false, false, true, true}},
      {{7, 7, 7, 7, 3, 7, 7, 7, 7, 7}, {false, false, false, false, false, false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    SiteFilter filter;
    std::vector<bool> got;
    for (const std::uint16_t id : c.ids) got.push_back(filter.confirm(id));
    EXPECT_EQ(got, c.confirmed);
  }
  SiteFilter filter;
  for (int i = 0; i < 1000; ++i) filter.confirm(9);
  EXPECT_EQ(filter.repeats, 5u);
  EXPECT_TRUE(filter.confirm(9));
}

}  // namespace
}  // namespace ltr
