// talvesk at fast pace on an hour of the busy site (about 1,900 call
// events), publishing through a real mosquitto that is killed (SIGKILL or
// SIGTERM) and started again at several moments of the run: at once, across
// a stretch of input, and as the input ends, with the broker back before
// the tracker gives up on it or not. Every call line of the event file
// reaches the subscriber, or the run says exactly how many did not and ends
// with exit code 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/mqtt_sink.h"
#include "tests/support/files.h"
#include "tests/support/mqtt_broker.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using nlohmann::json;
using namespace std::chrono_literals;

// The edge log handed over in pieces, so the test chooses when the broker
// goes: between pieces, while the tracker is still busy with the last one.
class EdgeFifo {
 public:
  explicit EdgeFifo(const std::string& path) : path_(path) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }
  ~EdgeFifo() { close(); }
  // Once the reader has it open; false at the deadline.
  bool open() {
    ltr::testing::pollUntil(
        [&] { return (fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 10s);
    if (fd_ < 0) return false;
    return ::fcntl(fd_, F_SETFL, 0) == 0;  // blocking from here on
  }
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Whole lines, cut at newlines after the given shares of the text.
std::vector<std::string> piecesOf(const std::string& text, const std::vector<double>& shares) {
  std::vector<std::string> v;
  std::size_t from = 0;
  double upTo = 0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    upTo += shares[i];
    const auto at = static_cast<std::size_t>(static_cast<double>(text.size()) * upTo);
    std::size_t to = i + 1 == shares.size() ? text.size() : text.find('\n', at);
    to = to == std::string::npos ? text.size() : std::min(text.size(), to + 1);
    v.push_back(text.substr(from, to - from));
    from = to;
  }
  return v;
}

struct Outage {
  int signo;
  bool backAtEnd;  // started again while the tracker waits for it at the end
};

class MqttOutage : public ::testing::TestWithParam<Outage> {
 protected:
  void SetUp() override {
    const std::string missing = ltr::testing::mosquittoMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    ::signal(SIGPIPE, SIG_IGN);  // a tracker that died shows as a failed write, not a dead test
  }
  // The distinct seqs of the call events received so far.
  static std::set<int> seqsReceived(const ltr::testing::MqttSubscriber& sub) {
    std::set<int> seqs;
    const std::string topic = "ltr/0001/calls {\"v\":4,\"seq\":";
    for (const std::string& l : sub.lines())
      if (l.compare(0, topic.size(), topic) == 0) seqs.insert(std::atoi(l.c_str() + topic.size()));
    return seqs;
  }
  std::size_t callLinesInFile() const {
    const std::string text = dir_.read("events.jsonl");
    std::size_t n = 0;
    for (std::size_t at = text.find("\"type\":\"call_"); at != std::string::npos; at = text.find("\"type\":\"call_", at + 1))
      ++n;
    return n;
  }
  // SIGTERM at once, under load. SIGKILL once the subscriber has every call
  // event the file has: a broker killed outright loses what it acknowledged
  // and had not yet passed on, which no publisher can see.
  bool killBroker(int signo, const ltr::testing::MqttSubscriber& sub) {
    if (signo == SIGKILL) {
      if (!ltr::testing::pollUntil([&] { return seqsReceived(sub).size() >= callLinesInFile(); }, 10s, 20ms))
        return false;
      broker_->kill();
    } else {
      broker_->stop();
    }
    return true;
  }

  ltr::testing::TempDir dir_{"mqtt-outage"};
  std::unique_ptr<ltr::testing::MqttBroker> broker_;
};

// The sanitizer build runs the tracker several times slower: there a quarter
// of the hour keeps each case inside the suite's time limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSiteSeconds = 900;
#else
constexpr int kSiteSeconds = 3600;
#endif

TEST_P(MqttOutage, EveryCallEventArrivesOrIsCountedExactly) {
  const Outage outage = GetParam();
  Command gen;
  gen.argv = {LTR_BINARY_DIR "/ltrgen", LTR_SOURCE_DIR "/samples/tracker/day.scn", "--edges", "day.edges",
              "--duration", std::to_string(kSiteSeconds)};
  gen.cwd = dir_.path();
  ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"})
    dir_.write(f, ltr::testing::readFile(std::string(LTR_SOURCE_DIR "/samples/tracker/") + f));
  // The last piece short: what it brings must fit in the time the tracker
  // gives a broker at the end, on a busy machine too.
  const std::vector<std::string> pieces = piecesOf(dir_.read("day.edges"), {0.3, 0.3, 0.3, 0.1});

  const int port = ltr::testing::freeLoopbackPort();
  broker_ = std::make_unique<ltr::testing::MqttBroker>(dir_, port);
  ASSERT_TRUE(broker_->start());
  ltr::testing::MqttSubscriber sub(port, "ltr/#", "outage-sub");
  ASSERT_TRUE(sub.ready("ltr/probe"));
  // Its session saved in the broker's database, so that a broker killed
  // later comes back knowing the subscriber.
  broker_->stop();
  ASSERT_TRUE(broker_->start());
  ASSERT_TRUE(sub.ready("ltr/probe"));

  EdgeFifo fifo((dir_ / "day.fifo").string());
  Command c;
  c.argv = {LTR_BINARY_DIR "/talvesk"};
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
           "TRACKCOM1=edges:day.fifo", "TRACKSCAN=NONE", "TRACKSCANPORT=COM2", "TRACKCOM2=none",
           "TRACKEVENTS=events.jsonl", "TRACKMQTT=mqtt://127.0.0.1:" + std::to_string(port) + "/ltr"};
  c.cwd = dir_.path();
  c.limit = 25s;
  ltr::testing::Process talvesk(c);
  ASSERT_TRUE(fifo.open()) << talvesk.errSoFar();

  // Gone under load, back at once.
  ASSERT_TRUE(fifo.write(pieces[0]));
  ASSERT_TRUE(killBroker(outage.signo, sub));
  ASSERT_TRUE(broker_->start());
  ASSERT_TRUE(sub.ready("ltr/probe"));
  // Gone across a quarter of the input.
  ASSERT_TRUE(fifo.write(pieces[1]));
  ASSERT_TRUE(killBroker(outage.signo, sub));
  ASSERT_TRUE(fifo.write(pieces[2]));
  ASSERT_TRUE(broker_->start());
  ASSERT_TRUE(sub.ready("ltr/probe"));
  // Gone as the input ends, with the last quarter's events on their way
  // (SIGTERM) or still to come (SIGKILL).
  if (outage.signo == SIGKILL) {
    ASSERT_TRUE(killBroker(outage.signo, sub));
  }
  ASSERT_TRUE(fifo.write(pieces[3]));
  fifo.close();
  if (outage.signo != SIGKILL) {
    ASSERT_TRUE(killBroker(outage.signo, sub));
  }
  if (outage.backAtEnd) {
    ASSERT_TRUE(broker_->start());
  }
  const Outcome o = talvesk.wait();
  ASSERT_FALSE(o.timedOut);
  if (!outage.backAtEnd) {
    ASSERT_TRUE(broker_->start());  // hands over what it saved at SIGTERM
  }
  ASSERT_TRUE(sub.ready("ltr/probe"));

  std::map<int, std::string> calls;  // seq -> line, from the event file
  std::istringstream file(dir_.read("events.jsonl"));
  for (std::string l; std::getline(file, l);) {
    const json e = json::parse(l);
    if (e["type"].get<std::string>().rfind("call_", 0) == 0) calls[e["seq"].get<int>()] = e.dump();
  }
  ASSERT_GT(calls.size(), kSiteSeconds / 4u);  // a busy site: about one call event every two seconds
  const std::string topic = "ltr/0001/calls ";
  std::map<int, std::string> received;  // a call event sent again after an outage comes twice
  for (const std::string& l : sub.lines())
    if (l.compare(0, topic.size(), topic) == 0) {
      const json e = json::parse(l.substr(topic.size()));
      received[e["seq"].get<int>()] = e.dump();
    }
  std::size_t missing = 0;
  for (const auto& [seq, line] : calls) {
    const auto it = received.find(seq);
    if (it == received.end())
      ++missing;
    else
      EXPECT_EQ(it->second, line);
  }
  for (const auto& [seq, line] : received) EXPECT_TRUE(calls.count(seq)) << "never in the event file: " << line;

  std::cout << "[ outage ] " << calls.size() << " call events, " << missing << " not received; exit " << o.exitCode
            << "\n";
  const std::string said = "TRACKMQTT: ";
  const std::string tail = " of " + std::to_string(calls.size()) + " call events not delivered to 127.0.0.1:" +
                           std::to_string(port);
  const std::size_t at = o.err.find(tail);
  if (missing == 0 && at == std::string::npos) {
    EXPECT_EQ(o.exitCode, 0) << o.err;
  } else {
    // Counted as not delivered: every event without the broker's
    // acknowledgement. A broker killed between taking an event and
    // acknowledging it has passed it on all the same, so the count may
    // exceed what is missing by the events in flight then, never more.
    EXPECT_EQ(o.exitCode, 1) << o.err;
    ASSERT_NE(at, std::string::npos) << o.err;
    const std::size_t from = o.err.rfind(said, at);
    ASSERT_NE(from, std::string::npos) << o.err;
    const std::size_t counted = std::stoul(o.err.substr(from + said.size(), at - from - said.size()));
    std::cout << "[ outage ] counted as not delivered: " << counted << "\n";
    EXPECT_LE(missing, counted) << o.err;
    EXPECT_LE(counted, missing + (outage.signo == SIGKILL ? ltr::MqttSink::kLibraryInFlight : 0)) << o.err;
  }
  if (outage.backAtEnd) {
    EXPECT_EQ(missing, 0u) << o.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Broker, MqttOutage,
                         ::testing::Values(Outage{SIGKILL, true}, Outage{SIGTERM, true}, Outage{SIGKILL, false},
                                           Outage{SIGTERM, false}),
                         [](const ::testing::TestParamInfo<Outage>& i) {
                           return std::string(i.param.signo == SIGKILL ? "Killed" : "Terminated") +
                                  (i.param.backAtEnd ? "BackAtTheEnd" : "AwayAtTheEnd");
                         });

}  // namespace
