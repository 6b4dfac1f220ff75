// The MQTT sink against Debian's mosquitto broker on a loopback port, with
// mosquitto_sub receiving: topics and QoS, a broker that is absent at start
// (bounded queue, oldest dropped and counted), and one stopped and started
// again while events keep coming.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <set>

#include <nlohmann/json.hpp>

#include "capture/platform_notice.h"
#include "console/write_failure.h"
#include "events/event_hub.h"
#include "events/mqtt_sink.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;
using testing::MqttBroker;
using testing::MqttSubscriber;

// The seq of every received event line on `topic` ("TOPIC {json}"), in arrival order.
std::vector<int> seqsOn(const std::vector<std::string>& lines, const std::string& topic) {
  std::vector<int> out;
  for (const std::string& l : lines)
    if (l.compare(0, topic.size() + 1, topic + " ") == 0)
      out.push_back(nlohmann::json::parse(l.substr(topic.size() + 1))["seq"].get<int>());
  return out;
}

class NoticeLog {
 public:
  NoticeLog() {
    setNoticeHandler([this](const std::string& n) {
      std::lock_guard<std::mutex> g(lock_);
      notes_.push_back(n);
    });
  }
  ~NoticeLog() { setNoticeHandler(nullptr); }
  bool has(const std::string& part) const {
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(notes_.begin(), notes_.end(), [&](const std::string& n) { return n.find(part) != n.npos; });
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> notes_;
};

class Mqtt : public ::testing::Test {
 protected:
  void SetUp() override {
    clearWriteFailures();
    const std::string missing = testing::mosquittoMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    port_ = testing::freeLoopbackPort();
    broker_ = std::make_unique<MqttBroker>(dir_, port_);
  }
  MqttTarget target() const { return {"127.0.0.1", port_, "test/rx1"}; }
  void publish(EventHub& hub, int n, bool call) {
    for (int i = 0; i < n; ++i)
      hub.publish(call ? "call_start" : "burst", call ? "calls" : "bursts", call, {{"n", i}}, 1100000000000 + i);
  }

  testing::TempDir dir_{"mqtt"};
  int port_ = 0;
  std::unique_ptr<MqttBroker> broker_;
};

TEST_F(Mqtt, EventsArriveInOrderUnderPrefixSiteAndTopic) {
  ASSERT_TRUE(broker_->start());
  MqttSubscriber sub(port_, "test/#", "sub-order");
  ASSERT_TRUE(sub.ready("test/probe"));
  EventHub hub;
  auto sink = std::make_unique<MqttSink>(target());
  MqttSink* s = sink.get();
  hub.add(std::move(sink));
  publish(hub, 3000, false);
  hub.setSite("1a2b");
  publish(hub, 200, true);
  hub.close();
  EXPECT_EQ(s->dropped(), 0u);
  ASSERT_TRUE(testing::pollUntil([&] { return seqsOn(sub.lines(), "test/rx1/1a2b/calls").size() >= 200; }, 10s));
  std::vector<int> bursts = seqsOn(sub.lines(), "test/rx1/unknown/bursts"), want(3000);
  std::iota(want.begin(), want.end(), 1);
  EXPECT_EQ(bursts, want);
  std::vector<int> calls = seqsOn(sub.lines(), "test/rx1/1a2b/calls"), wantCalls(200);
  std::iota(wantCalls.begin(), wantCalls.end(), 3001);
  EXPECT_EQ(calls, wantCalls);
}

TEST_F(Mqtt, AbsentBrokerQueuesToTheBoundThenDeliversTheNewest) {
  // A lasting session for the subscriber, kept in the broker's database.
  ASSERT_TRUE(broker_->start());
  {
    MqttSubscriber first(port_, "test/#", "sub-late");
    ASSERT_TRUE(first.ready("test/probe"));
  }
  broker_->stop();

  NoticeLog notes;
  EventHub hub;
  auto sink = std::make_unique<MqttSink>(target(), 10, 10s);
  MqttSink* s = sink.get();
  hub.add(std::move(sink));
  publish(hub, 25, true);  // the main loop never waits for the broker
  EXPECT_EQ(s->dropped(), 15u);
  EXPECT_TRUE(notes.has("TRACKMQTT: 10 events are waiting for the broker; the oldest are being dropped"));

  ASSERT_TRUE(broker_->start());
  const std::string back = "TRACKMQTT: connected to 127.0.0.1:" + std::to_string(port_) + "; 15 events were dropped";
  ASSERT_TRUE(testing::pollUntil([&] { return notes.has(back); }, 10s)) << broker_->log();
  hub.close();
  const MqttSink::Account a = s->account();
  EXPECT_EQ(a.callsDelivered, 10u);
  EXPECT_EQ(a.callsLost, 15u);
  const std::vector<std::string> failures = writeFailures();
  EXPECT_NE(std::find(failures.begin(), failures.end(),
                      "TRACKMQTT: 15 of 25 call events not delivered to 127.0.0.1:" + std::to_string(port_)),
            failures.end());
  MqttSubscriber again(port_, "test/#", "sub-late");
  std::vector<int> want(10);
  std::iota(want.begin(), want.end(), 16);
  EXPECT_TRUE(testing::pollUntil([&] { return seqsOn(again.lines(), "test/rx1/unknown/calls") == want; }, 10s));
}

TEST_F(Mqtt, BrokerStoppedAndStartedMidRunLosesNoCallEvent) {
  ASSERT_TRUE(broker_->start());
  MqttSubscriber sub(port_, "test/#", "sub-restart");
  ASSERT_TRUE(sub.ready("test/probe"));
  NoticeLog notes;
  EventHub hub;
  auto sink = std::make_unique<MqttSink>(target(), MqttSink::kQueueBound, 20s);
  MqttSink* s = sink.get();
  hub.add(std::move(sink));
  const std::string topic = "test/rx1/unknown/calls";

  publish(hub, 500, true);
  ASSERT_TRUE(testing::pollUntil([&] { return seqsOn(sub.lines(), topic).size() >= 500; }, 10s));
  broker_->stop();
  EXPECT_TRUE(testing::pollUntil(
      [&] { return notes.has("TRACKMQTT: lost the broker at 127.0.0.1:" + std::to_string(port_)); }, 10s));
  publish(hub, 500, true);  // queued while it is away
  ASSERT_TRUE(broker_->start());
  publish(hub, 500, true);
  ASSERT_TRUE(testing::pollUntil(
      [&] { return notes.has("TRACKMQTT: connected again to 127.0.0.1:" + std::to_string(port_)); }, 10s));
  hub.close();
  EXPECT_EQ(s->dropped(), 0u);
  const MqttSink::Account a = s->account();
  EXPECT_EQ(a.callsDelivered, 1500u);
  EXPECT_EQ(a.callsLost, 0u);
  EXPECT_EQ(a.waiting, 0u);

  // At least once: a call event in flight when the broker went may come twice,
  // never out of order among first arrivals, none missing.
  std::vector<int> got;
  ASSERT_TRUE(testing::pollUntil(
      [&] {
        got = seqsOn(sub.lines(), topic);
        return std::set<int>(got.begin(), got.end()).size() >= 1500;
      },
      15s))
      << got.size() << " received; first missing "
      << [&] {
           std::set<int> g(got.begin(), got.end());
           for (int i = 1; i <= 1500; ++i)
             if (!g.count(i)) return i;
           return 0;
         }()
      << ", delivered " << s->delivered();
  std::vector<int> firstArrivals;
  std::set<int> seen;
  for (int v : got)
    if (seen.insert(v).second) firstArrivals.push_back(v);
  std::vector<int> want(1500);
  std::iota(want.begin(), want.end(), 1);
  EXPECT_EQ(firstArrivals, want);
}

}  // namespace
}  // namespace ltr
