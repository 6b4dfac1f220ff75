// What the observer is told of a model's calls, receiver and holds, from
// real updates of call following: each change once, in order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "designations/designation.h"
#include "site_fixture.h"
#include "tracker/call_watch.h"

namespace ltr {
namespace {

using testing::systemFileWithChannels;
using testing::writeFile;

// Every call as one line: "start 2 #10 Fire p20", "tuned 2", "parked", ...
class Recorder final : public TrackerObserver {
 public:
  explicit Recorder(const TrackerClock& clock) : clock_(clock) {}
  void updated(TrunkSys& site) override { watch.afterPass(site, clock_.nowSeconds); }
  void callStarted(const TrunkSys&, const CallRecord& c) override {
    said.push_back("start " + text(c));
    records.push_back(c);
  }
  void callUpdated(const TrunkSys&, const CallRecord& c) override {
    said.push_back("update " + text(c));
    records.push_back(c);
  }
  void callEnded(const TrunkSys&, const CallRecord& c, std::uint32_t s) override {
    said.push_back("end " + text(c) + " " + std::to_string(s) + "s");
  }
  void receiverMoved(TrunkSys& site, const frequencyAssignment* c) override {
    watch.afterPass(site, clock_.nowSeconds);
    said.push_back(c != nullptr ? "tuned " + std::to_string(c->lcn) : "parked");
  }
  void holdChanged(const TrunkSys&, HoldMode m, const CallParty& p) override {
    said.push_back("hold " + std::to_string(static_cast<int>(m)) + (p.present ? " #" + std::to_string(p.id) : ""));
  }
  static std::string text(const CallRecord& c) {
    std::string t = std::to_string(c.lcn) + " " + c.frequency + " #" + std::to_string(c.target.id) + " " +
                    c.target.title + " p" + std::to_string(c.priority);
    if (c.radio.present) t += " r" + std::to_string(c.radio.id);
    return t;
  }
  std::vector<std::string> take() { return std::exchange(said, {}); }

  CallWatch watch{*this};
  std::vector<std::string> said;
  std::vector<CallRecord> records;  // every start and update

 private:
  const TrackerClock& clock_;
};

class CallWatchTest : public testing::SiteFixture {
 protected:
  void SetUp() override {
    SiteFixture::SetUp();
    writeFile("0001Sys.txt", systemFileWithChannels(4));
    settings.observer = &recorder;
    startTracker();
    regular(1, 1, 1, 253, 0, 5);  // CW Ids confirm site 0001 and start no call
    recorder.watch.modelBuilt(sys());
  }
  void call(int lcn, std::uint16_t group, std::uint8_t priority, const char* title) {
    designation* g = sys().findGroup(group);
    g->priority = priority;
    g->setTitle(title);
    sys().passportCall(static_cast<std::uint16_t>(lcn), group, 0);
  }
  void seconds(int n) {
    for (int i = 0; i < n * 7; ++i) {
      clock.nowSeconds += i % 7 == 0 ? 1 : 0;
      tick();
    }
  }
  Recorder recorder{clock};
};

TEST_F(CallWatchTest, CallsStartChangeAndEndOnceWithTheReceiverMovesBetween) {
  call(2, 0x10, 20, "Fire");
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"start 2 851.0375 #16 Fire p20", "tuned 2"}));
  call(2, 0x10, 20, "Fire Ops");  // the user retitles it mid-call
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"update 2 851.0375 #16 Fire Ops p20"}));
  tick();
  EXPECT_TRUE(recorder.take().empty());  // nothing changed: nothing said
  call(2, 0x11, 10, "Police");           // another group on the same channel
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"end 2 851.0375 #16 Fire Ops p20 0s",
                                                       "start 2 851.0375 #17 Police p10"}));
  seconds(10);  // no more activity: hang time, then the end
  const std::vector<std::string> said = recorder.take();
  ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[0].rfind("end 2 851.0375 #17 Police p10 ", 0), 0u) << said[0];
  EXPECT_EQ(said[1], "parked");
  EXPECT_NE(said[0], "end 2 851.0375 #17 Police p10 0s");  // its hang time counts
}

// The IDs' text is the channel line's: a group of a Regular bank as home
// repeater and group, others and the talking radio in the ID format chosen,
// which the user may switch mid-call.
TEST_F(CallWatchTest, PartiesCarryTheIdTextTheChannelLineShows) {
  const auto calls = [&] {
    sys().multinetCall(4, 0x020a, 0x0777, 0);
    sys().passportCall(3, 0x0305, 0);
    tick();
    std::map<int, CallRecord> byChannel;
    for (const CallRecord& r : std::exchange(recorder.records, {})) byChannel[r.lcn] = r;
    return byChannel;
  };
  std::map<int, CallRecord> said = calls();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[4].target.text, "2-010 020A");
  EXPECT_EQ(said[4].radio.text, "0777");
  EXPECT_EQ(said[3].target.text, "#0305");
  EXPECT_FALSE(said[3].radio.present);
  // The screen's own line shows the same texts.
  std::string row;
  for (int col = 1; col <= 80; ++col) row += screen->charAt(sys().channels[3].screenRow, col);
  EXPECT_NE(row.find(" 2-010 020A "), std::string::npos) << row;
  EXPECT_NE(row.find(" 0777 "), std::string::npos) << row;

  options.cycle('f');  // decimal IDs
  ASSERT_FALSE(options.hexIds());
  said = calls();
  ASSERT_EQ(said.size(), 2u);  // both calls' texts changed: updates
  EXPECT_EQ(said[4].target.text, "2-010 020A");  // a bank's text is the same in both formats
  EXPECT_EQ(said[4].radio.text, "1911");
  EXPECT_EQ(said[3].target.text, "773");
}

TEST_F(CallWatchTest, AModelGoingEndsItsCallsOnceAndStartsNoneAfter) {
  call(1, 0x10, 20, "Fire");
  call(4, 0x11, 30, "Roads");
  tick();
  recorder.take();
  clock.nowSeconds += 3;
  recorder.watch.modelGoing(sys(), clock.nowSeconds);
  tracker->endTracker();  // the model parks the receiver as it goes
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"end 1 851.0125 #16 Fire p20 3s",
                                                       "end 4 851.0875 #17 Roads p30 3s", "parked"}));
}

TEST_F(CallWatchTest, HoldChangesComeBeforeTheReceiverMovesTheyCause) {
  call(3, 0x20, 20, "Roads");
  tick();
  recorder.take();
  sys().holdChannel(&sys().channels[2]);
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"hold 1 #32"}));
  sys().holdId(0x44, true);
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"hold 2 #68", "parked"}));
  sys().releaseHold();
  tick();
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"hold 0", "tuned 3"}));
}

}  // namespace
}  // namespace ltr
