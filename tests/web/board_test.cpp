// The board a page is shown: built from the event lines the hub writes, and
// handed to browsers through bounded queues that never hold the main loop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "web/live_feed.h"
#include "web/site_board.h"

namespace ltr {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

Json boardAfter(const std::vector<std::string>& lines, const char* program = "talvesk") {
  SiteBoard board(program);
  for (const std::string& l : lines) board.apply(l);
  return Json::parse(board.snapshot());
}

const std::string kSite =
    R"({"v":3,"seq":1,"type":"site","time":"t","site":"0001","protocol":"regular","title":"Hill","channels":5})";
const std::string kCall =
    R"({"v":3,"seq":2,"type":"call_start","time":"t","site":"0001","site_title":"Hill","call_id":"9-1","channel":3,"frequency":"851.0125","frequency_hz":851012500,"start_time":"s","priority":4,"target":{"id":"1-010","text":"1-010","kind":"group","title":"Fire \"A\"","priority":4}})";
const std::string kTuned =
    R"({"v":3,"seq":3,"type":"receiver","time":"t","site":"0001","model":"AR5000","state":"tuned","channel":3,"call_id":"9-1"})";
const std::string kHold =
    R"({"v":3,"seq":4,"type":"hold","time":"t","site":"0001","mode":"group","held":{"id":"1-010","text":"1-010","kind":"group","title":"Fire","priority":4}})";
const std::string kEnd =
    R"({"v":3,"seq":5,"type":"call_end","time":"t","site":"0001","call_id":"9-1","channel":3,"priority":4,"duration_s":2.5})";

TEST(SiteBoard, ChannelsCallsReceiverAndHoldFollowTheTrackersEvents) {
  const Json b = boardAfter({kSite, kCall, kTuned, kHold});
  EXPECT_EQ(b["program"], "talvesk");
  EXPECT_EQ(b["site"]["title"], "Hill");
  EXPECT_EQ(b["site"]["site"], "0001");
  ASSERT_EQ(b["channels"].size(), 1u);
  EXPECT_EQ(b["channels"][0]["channel"], 3);
  EXPECT_EQ(b["channels"][0]["frequency"], "851.0125");
  EXPECT_EQ(b["channels"][0]["call"]["target"]["title"], "Fire \"A\"");
  EXPECT_EQ(b["channels"][0]["call"]["priority"], 4);
  EXPECT_EQ(b["receiver"]["state"], "tuned");
  EXPECT_EQ(b["receiver"]["channel"], 3);
  EXPECT_EQ(b["hold"]["mode"], "group");
  EXPECT_EQ(b["hold"]["held"]["id"], "1-010");

  EXPECT_TRUE(b["frequency_error_ppm"].is_null());  // no SDR input

  const Json sdr = boardAfter({kSite, R"({"v":4,"seq":9,"type":"channel","site":"0001","channel":4,"frequency_error_ppm":-3.2})"});
  EXPECT_EQ(sdr["frequency_error_ppm"], -3.2);

  const Json ended = boardAfter({kSite, kCall, kEnd});
  EXPECT_TRUE(ended["channels"][0]["call"].is_null());
  EXPECT_EQ(ended["channels"][0]["frequency"], "851.0125");  // the channel stays on the board
}

TEST(SiteBoard, TheSitesFilesNameItsChannelsBeforeTheyAreHeard) {
  SiteBoard board("talvesk");
  board.apply(kSite);
  board.siteChannels({{1, "851.0125"}, {2, ""}, {3, "851.0625"}});
  board.apply(kCall);
  const Json b = Json::parse(board.snapshot());
  ASSERT_EQ(b["channels"].size(), 3u);
  EXPECT_EQ(b["channels"][1]["frequency"], "");
  EXPECT_EQ(b["channels"][2]["frequency"], "851.0125");  // channel 3: the call's event names it too
  EXPECT_FALSE(b["channels"][2]["call"].is_null());
}

TEST(SiteBoard, AnotherSiteClearsTheChannelsAndDamagedLinesChangeNothing) {
  std::string other = kSite;
  other.replace(other.find("0001"), 4, "a535");
  const Json b = boardAfter({kSite, kCall, kTuned, other});
  EXPECT_EQ(b["site"]["site"], "a535");
  EXPECT_TRUE(b["channels"].empty());
  EXPECT_TRUE(b["receiver"].is_null());

  SiteBoard board("talvesk");
  for (const char* bad : {"", "{", "[1,2]", R"({"type":7})", R"({"v":3,"type":"passport","kind":"home"})"})
    EXPECT_FALSE(board.apply(bad)) << bad;
}

TEST(SiteBoard, TheMonitorsBurstsAreCountedByProtocolAndKeptForANewPage) {
  const std::string good =
      R"({"v":3,"seq":1,"type":"burst","time":"t","protocol":"regular","frame_length":40,"raw":"ab","fields":{"channel":1,"group":2,"free":3},"check":{"good":true,"crc_error":0,"parity_error":0}})";
  std::string bad = good;
  bad.replace(bad.find("\"good\":true"), 11, "\"good\":false");
  std::string passport = good;
  passport.replace(passport.find("regular"), 7, "passport");
  const Json b = boardAfter({good, good, bad, passport}, "quorvex");
  EXPECT_EQ(b["bursts"]["regular"]["good"], 2);
  EXPECT_EQ(b["bursts"]["regular"]["bad"], 1);
  EXPECT_EQ(b["bursts"]["passport"]["good"], 1);
  EXPECT_TRUE(SiteBoard::kept(good));
  EXPECT_TRUE(SiteBoard::kept(kEnd));
  EXPECT_FALSE(SiteBoard::kept(kCall));
}

EventLine line(const std::string& text) { return std::make_shared<const std::string>(text); }

TEST(LiveFeed, ABrowserThatFallsBehindTheRingIsSentAFreshPageAndTheMainLoopNeverWaits) {
  LiveFeed feed(4, 8, 3, {100, 1ms});
  std::string page;
  auto client = feed.join(page);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(page, R"({"board":null,"recent":[]})");
  for (int i = 0; i < 10000; ++i) feed.publish(i == 9999 ? "{\"n\":1}" : "", line(std::to_string(i)), i % 2 == 0);
  std::vector<EventLine> lines;
  ASSERT_TRUE(feed.next(*client, lines, page, 0ms));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(page, R"({"board":{"n":1},"recent":[9994,9996,9998]})");

  // Within the ring: every line it has not had, in order, once.
  for (const char* l : {"a", "b", "c"}) feed.publish("", line(l), false);
  ASSERT_TRUE(feed.next(*client, lines, page, 0ms));
  EXPECT_TRUE(page.empty());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(*lines[0], "a");
  EXPECT_EQ(*lines[2], "c");
  ASSERT_TRUE(feed.next(*client, lines, page, 0ms));
  EXPECT_TRUE(lines.empty());

  // More to come than the page holds: the page, which is shorter and says as much.
  for (const char* l : {"e", "f", "g", "h"}) feed.publish("", line(l), true);
  ASSERT_TRUE(feed.next(*client, lines, page, 0ms));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(page, R"({"board":{"n":1},"recent":[f,g,h]})");

  // Another browser joins at the end: it is given only what comes after.
  auto late = feed.join(page);
  feed.publish("", line("d"), false);
  ASSERT_TRUE(feed.next(*late, lines, page, 0ms));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(*lines[0], "d");
}

TEST(LiveFeed, LinesThatKeepComingGoTogetherOnceTheBurstOfWritesIsSpent) {
  LiveFeed feed(64, 8, 64, {2, 50ms});
  std::string page;
  auto client = feed.join(page);
  std::vector<EventLine> lines;
  std::vector<std::size_t> sizes;
  std::thread main([&] {
    for (int i = 0; i < 40; ++i) {
      feed.publish("", line(std::to_string(i)), false);
      std::this_thread::sleep_for(2ms);
    }
  });
  std::size_t got = 0;
  while (got < 40 && feed.next(*client, lines, page, 5s)) {
    sizes.push_back(lines.size());
    got += lines.size();
  }
  main.join();
  EXPECT_EQ(got, 40u);
  // Two writes in hand, then one each 50 ms over some 80 ms of lines: far
  // fewer writes than lines, none lost.
  EXPECT_LT(sizes.size(), 10u);
}

TEST(LiveFeed, AChangeNoLineTellsSendsEveryBrowserThePageAgain) {
  LiveFeed feed(8, 8, 3);
  std::string page;
  auto a = feed.join(page);
  auto b = feed.join(page);
  std::vector<EventLine> lines;
  std::thread waiter([&] {
    std::string p;
    ASSERT_TRUE(feed.next(*a, lines, p, 5s));  // woken by it, not by the time
    EXPECT_EQ(p, R"({"board":{"channels":3},"recent":[]})");
  });
  feed.republish(R"({"channels":3})");
  waiter.join();
  ASSERT_TRUE(feed.next(*b, lines, page, 0ms));
  EXPECT_EQ(page, R"({"board":{"channels":3},"recent":[]})");
  ASSERT_TRUE(feed.next(*b, lines, page, 0ms));
  EXPECT_TRUE(page.empty());  // once
}

TEST(LiveFeed, StoppingWakesEveryWaitingBrowserAndJoiningIsBounded) {
  LiveFeed feed(4, 2, 3);
  std::string page;
  auto a = feed.join(page);
  auto b = feed.join(page);
  EXPECT_EQ(feed.join(page), nullptr);  // as many as allowed watch already
  feed.leave(b);
  b = feed.join(page);
  ASSERT_NE(b, nullptr);

  bool ended = false, spent = false;
  std::thread waiter([&] {
    std::vector<EventLine> lines;
    std::string p;
    ended = !feed.next(*a, lines, p, std::chrono::minutes(5));
  });
  // One with no writes in hand waits for one, and is woken as well.
  b->writes = 0;
  std::thread pacer([&] {
    std::vector<EventLine> lines;
    std::string p;
    spent = !feed.next(*b, lines, p, std::chrono::minutes(5));
  });
  feed.stop();
  waiter.join();
  pacer.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(spent);
  EXPECT_EQ(feed.join(page), nullptr);
}

}  // namespace
}  // namespace ltr
