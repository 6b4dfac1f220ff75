// Event times, the MQTT URL, the bounded queue, and the hub's lines as the
// stream writes them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "events/burst_event.h"
#include "events/drop_oldest_queue.h"
#include "events/event_hub.h"
#include "events/event_time.h"
#include "events/mqtt_url.h"
#include "events/stream_sink.h"
#include "capture/platform_notice.h"
#include "console/write_failure.h"
#include "tests/support/files.h"

namespace ltr {
namespace {

TEST(EventTime, UtcIsoWithMilliseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1100000000583, "2004-11-09T11:33:20.583Z"},
      {951782400999, "2000-02-29T00:00:00.999Z"},  // leap day
      {-1, "1969-12-31T23:59:59.999Z"},            // the milliseconds never go negative
      {4102444800000, "2100-01-01T00:00:00.000Z"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(isoUtcMilliseconds(ms), text) << ms;
}

TEST(MqttUrl, AcceptedAndRefused) {
  struct Good {
    const char* url;
    const char* host;
    int port;
    const char* prefix;
  };
  for (const Good& g : {Good{"mqtt://broker/ltr", "broker", 1883, "ltr"},
                        Good{"mqtt://127.0.0.1:1884/radio/site-a", "127.0.0.1", 1884, "radio/site-a"},
                        Good{"mqtt://[::1]:9/x", "::1", 9, "x"}}) {
    std::string why;
    const auto t = parseMqttUrl(g.url, why);
    ASSERT_TRUE(t) << g.url << ": " << why;
    EXPECT_EQ(t->host, g.host);
    EXPECT_EQ(t->port, g.port);
    EXPECT_EQ(t->prefix, g.prefix);
  }
  for (const char* bad : {"", "tcp://h/p", "mqtt://", "mqtt://host", "mqtt://host/", "mqtt://:1883/p", "mqtt://h:/p",
                          "mqtt://h:0/p", "mqtt://h:65536/p", "mqtt://h:12a/p", "mqtt://h/a/#", "mqtt://h/+/b",
                          "mqtt://h/a//b", "mqtt://h/a/", "mqtt://[::1/p", "mqtt://h/a\nb"}) {
    std::string why;
    EXPECT_FALSE(parseMqttUrl(bad, why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  std::string why;
  EXPECT_FALSE(parseMqttUrl("mqtt://me:secret@h/p", why));
  EXPECT_EQ(why.find("secret"), std::string::npos);  // the reason never repeats a password
  EXPECT_EQ((MqttTarget{"::1", 9, "x"}.describe()), "[::1]:9");
}

TEST(DropOldestQueue, FullQueueDropsTheOldestAndCounts) {
  DropOldestQueue<int> q(3);
  for (int i = 1; i <= 5; ++i) q.push(i);
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.dropped(), 2u);
  EXPECT_EQ(*q.pop(), 3);
  q.pushFront(3);  // a failed hand-over goes back first
  q.push(6);
  EXPECT_EQ(q.dropped(), 3u);
  std::vector<int> left;
  while (auto v = q.pop()) left.push_back(*v);
  EXPECT_EQ(left, (std::vector<int>{4, 5, 6}));
  EXPECT_FALSE(q.pop());
}

TEST(EventHub, EachLineIsWholeFlushedAndNumbered) {
  testing::TempDir dir("events");
  EventHub hub;
  hub.add(StreamSink::open((dir / "e.jsonl").string()));
  nlohmann::ordered_json body{{"protocol", "regular"}, {"text", std::string("bad \xff byte")}};
  hub.publish("burst", "bursts", false, body, 1100000000583);
  // Flushed: on disk before the next event or the end.
  const std::string first = dir.read("e.jsonl");
  EXPECT_EQ(first,
            "{\"v\":4,\"seq\":1,\"type\":\"burst\",\"time\":\"2004-11-09T11:33:20.583Z\","
            "\"protocol\":\"regular\",\"text\":\"bad \xEF\xBF\xBD byte\"}\n");
  hub.publish("burst", "bursts", false, body, 1100000000584);
  hub.close();
  const std::string both = dir.read("e.jsonl");
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(nlohmann::json::parse(both.substr(first.size()))["seq"], 2);
}

TEST(EventHub, UnusableStreamIsSaidAndLeftOut) {
  EXPECT_EQ(StreamSink::open("/nonexistent-folder/e.jsonl"), nullptr);
  const auto hub = EventHub::fromSettings({"-", ""}, true);  // stdout is the screen
  EXPECT_TRUE(hub->empty());
  const auto bad = EventHub::fromSettings({"", "mqtt://no-prefix"}, false);
  EXPECT_TRUE(bad->empty());
}

class NoticesAndFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    clearWriteFailures();
    setNoticeHandler([this](const std::string& n) { notes_.push_back(n); });
  }
  void TearDown() override {
    setNoticeHandler(nullptr);
    clearWriteFailures();
  }
  std::vector<std::string> notes_;
};

using StreamSinkFull = NoticesAndFailures;

TEST_F(StreamSinkFull, DeviceWithNoRoomIsSaidOnceAndEveryEventCounted) {
  {
    StreamSink sink(std::fopen("/dev/full", "w"), "/dev/full", true);
    const PublishedEvent e{"bursts", false, "{}"};
    for (int i = 0; i < 3; ++i) sink.write(e);
  }
  EXPECT_EQ(notes_, (std::vector<std::string>{
                        "TRACKEVENTS=/dev/full: No space left on device; events are lost until it can be written again",
                        "TRACKEVENTS=/dev/full: 3 of 3 events lost"}));
  EXPECT_EQ(writeFailures(), std::vector<std::string>{"/dev/full: No space left on device"});  // exit code 1
}

// The file size limit makes a write stop part of the way through a line and
// then fail, as a full disk does, and can be lifted again: room returns.
TEST_F(StreamSinkFull, LineWithoutRoomIsCutOffAndWritingResumes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  testing::TempDir dir("events-full");
  const std::string path = (dir / "e.jsonl").string();
  auto sink = StreamSink::open(path);
  ASSERT_TRUE(sink);
  auto line = [](int n) { return "{\"seq\":" + std::to_string(n) + ",\"pad\":\"" + std::string(80, 'x') + "\"}"; };
  for (int n = 1; n <= 3; ++n) sink->write({"bursts", false, line(n)});
  const std::string three = dir.read("e.jsonl");
  rlimit tight = before;
  tight.rlim_cur = three.size() + 40;  // room for part of the next line
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  for (int n = 4; n <= 5; ++n) sink->write({"bursts", false, line(n)});
  const std::string whileFull = dir.read("e.jsonl");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(whileFull, three);  // never half a line
  sink->write({"bursts", false, line(6)});
  sink->close();
  EXPECT_EQ(dir.read("e.jsonl"), three + line(6) + "\n");
  EXPECT_EQ(sink->lost(), 2u);
  EXPECT_EQ(notes_, (std::vector<std::string>{
                        "TRACKEVENTS=" + path + ": File too large; events are lost until it can be written again",
                        "TRACKEVENTS=" + path + ": written again; 2 events lost meanwhile",
                        "TRACKEVENTS=" + path + ": 2 of 6 events lost"}));
  EXPECT_EQ(writeFailures().size(), 1u);
}

TEST_F(StreamSinkFull, ARunStartsOnALineOfItsOwn) {
  testing::TempDir dir("events-glued");
  dir.write("e.jsonl", "{\"v\":2,\"seq\":1}\n{\"v\":2,\"se");  // a run cut short mid-line
  {
    auto sink = StreamSink::open((dir / "e.jsonl").string());
    sink->write({"bursts", false, "{\"v\":2,\"seq\":1}"});
    sink->write({"bursts", false, "{\"v\":2,\"seq\":2}"});
  }
  EXPECT_EQ(dir.read("e.jsonl"), "{\"v\":2,\"seq\":1}\n{\"v\":2,\"se\n{\"v\":2,\"seq\":1}\n{\"v\":2,\"seq\":2}\n");
  EXPECT_TRUE(notes_.empty());
}

TEST_F(StreamSinkFull, ReaderThatGoesAwayEndsTheStreamNotTheProgram) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // the reader is gone before the first line
  {
    StreamSink sink(::fdopen(fds[1], "w"), "standard output", true);
    sink.write({"bursts", false, "{}"});  // SIGPIPE here would end the test binary
    sink.write({"bursts", false, "{}"});
  }
  EXPECT_EQ(notes_, (std::vector<std::string>{"TRACKEVENTS=standard output: Broken pipe; events no longer written",
                                              "TRACKEVENTS=standard output: 2 of 2 events lost"}));
  EXPECT_EQ(writeFailures(), std::vector<std::string>{"standard output: Broken pipe"});
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // none left to strike later
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

// A burst from an SDR's channel says which; one receiver's burst says none.
TEST(BurstEvent, TheChannelsRfFrequencyAndTheReceiversError) {
  CheckedBurst c;
  c.burst.raw = 0x12345678;
  EXPECT_FALSE(burstEventBody(c).contains("rf_hz"));
  c.rfHz = 851037500.4;
  nlohmann::ordered_json body = burstEventBody(c);
  EXPECT_EQ(body["rf_hz"], 851037500);
  addFrequencyError(body, -61.26);
  EXPECT_DOUBLE_EQ(body["frequency_error_ppm"].get<double>(), -61.3);
}

}  // namespace
}  // namespace ltr
