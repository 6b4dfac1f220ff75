// The network paths, against real servers on loopback whose ports the
// environment names (tools/bench_reach.sh starts them):
//   LTR_RIGCTLD_PORT  rigctld -m 1: from tuneTo until the daemon reports the
//                     new frequency (its dummy rig sleeps 20 ms in every
//                     set_freq), and the bare query for comparison;
// and, needing neither, tuneTo until the line reaches a loopback peer, and
// the cost of one burst's event line written to a stream.
//   LTR_MQTT_PORT     mosquitto: events per second until all are written
//                     (QoS 0) or acknowledged by the broker (QoS 1).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "capture/comport.h"
#include "capture/io_space.h"
#include "capture/tcp_input.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "events/burst_event.h"
#include "events/event_hub.h"
#include "events/stream_sink.h"
#include "events/mqtt_sink.h"
#include "scanner/model_table.h"

namespace {

using namespace ltr;

int portFrom(const char* key) {
  const char* v = std::getenv(key);
  return v != nullptr ? std::atoi(v) : 0;
}

// A line client of the daemon on one lasting connection.
class Query {
 public:
  explicit Query(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Query() { ::close(fd_); }
  bool ok() const { return ok_; }
  std::string frequency() {
    ::send(fd_, "f\n", 2, 0);
    std::string line;
    char c = 0;
    while (::recv(fd_, &c, 1, 0) == 1 && c != '\n') line.push_back(c);
    return line;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// Anything drawn goes to a screen in memory, not the terminal.
void quietScreen() { installConsole(std::make_unique<MemoryConsole>()); }

ChannelTuning channel(const char* text) {
  ChannelTuning a;
  std::snprintf(a.frequencyText, sizeof a.frequencyText, "%s", text);
  return a;
}

void BM_RigctlTuneUntilDaemonReports(benchmark::State& state) {
  const int port = portFrom("LTR_RIGCTLD_PORT");
  if (port == 0) return state.SkipWithError("LTR_RIGCTLD_PORT not set (tools/bench_reach.sh)");
  quietScreen();
  ioSpace().attach(3, makeTcpInput("COM3", "127.0.0.1:" + std::to_string(port)));
  comport line(3);
  std::unique_ptr<Scanner> s(findScannerModel("RIGCTL")->create(&line, 9600));
  ChannelTuning a = channel("   851.0125"), b = channel("   852.0125");
  s->makeTuneCommand(a);
  s->makeTuneCommand(b);
  Query q(port);
  if (!q.ok()) return state.SkipWithError("rigctld not answering");
  bool toA = true;
  for (auto _ : state) {
    ChannelTuning& to = toA ? a : b;
    const std::string want = toA ? "851012500" : "852012500";
    s->tuneTo(&to);
    while (q.frequency() != want) {
    }
    toA = !toA;
  }
}
BENCHMARK(BM_RigctlTuneUntilDaemonReports)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The path this program owns: tuneTo until the whole command line has
// reached a loopback peer's socket (a listener in the daemon's place).
void BM_RigctlTuneReachesPeer(benchmark::State& state) {
  quietScreen();
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lfd, 1) != 0 ||
      ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(lfd);
    return state.SkipWithError("no loopback listener");
  }
  ioSpace().attach(3, makeTcpInput("COM3", "127.0.0.1:" + std::to_string(ntohs(a.sin_port))));
  const int peer = ::accept(lfd, nullptr, nullptr);
  comport line(3);
  std::unique_ptr<Scanner> s(findScannerModel("RIGCTL")->create(&line, 9600));
  ChannelTuning ch[2] = {channel("   851.0125"), channel("   852.0125")};
  for (auto& c : ch) s->makeTuneCommand(c);
  char buf[256];
  ::recv(peer, buf, sizeof buf, 0);  // the start-up command
  int i = 0;
  for (auto _ : state) {
    s->tuneTo(&ch[i ^= 1]);
    for (std::size_t got = 0; got == 0 || buf[got - 1] != '\n';) {
      const ssize_t n = ::recv(peer, buf + got, sizeof buf - got, 0);
      if (n <= 0) return state.SkipWithError("peer lost");
      got += static_cast<std::size_t>(n);
    }
  }
  ioSpace().attach(3, makeTcpInput("COM3", "127.0.0.1:1"));
  ::close(peer);
  ::close(lfd);
}
BENCHMARK(BM_RigctlTuneReachesPeer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RigctlQueryOnly(benchmark::State& state) {
  const int port = portFrom("LTR_RIGCTLD_PORT");
  if (port == 0) return state.SkipWithError("LTR_RIGCTLD_PORT not set (tools/bench_reach.sh)");
  Query q(port);
  if (!q.ok()) return state.SkipWithError("rigctld not answering");
  for (auto _ : state) benchmark::DoNotOptimize(q.frequency());
}
BENCHMARK(BM_RigctlQueryOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A burst event's size: the line of a Passport burst.
const std::string kBurstLine =
    R"({"v":1,"seq":1,"type":"burst","time":"2004-11-09T11:33:20.583Z","protocol":"passport","frame_length":68,)"
    R"("raw":"3c0089018089671","fields":{"channel":1792,"group":8240,"free":150,"dcc":1,"site":17,)"
    R"("message_type":1},"check":{"good":true,"crc_error":0,"parity_error":0}})";

void BM_MqttEventsDelivered(benchmark::State& state) {
  const int port = portFrom("LTR_MQTT_PORT");
  if (port == 0) return state.SkipWithError("LTR_MQTT_PORT not set (tools/bench_reach.sh)");
  const bool qos1 = state.range(0) == 1;
  constexpr int kEvents = 100000;
  std::uint64_t delivered = 0, dropped = 0;
  for (auto _ : state) {
    MqttSink sink(MqttTarget{"127.0.0.1", port, "bench"}, kEvents, std::chrono::seconds(60));
    const PublishedEvent e{qos1 ? "calls" : "bursts", qos1, kBurstLine};
    for (int i = 0; i < kEvents; ++i) sink.write(e);
    sink.close();
    delivered += sink.delivered();
    dropped += sink.dropped();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(delivered));
  state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(BM_MqttEventsDelivered)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What an event costs the monitor's loop per burst: the JSON line built and
// written, flushed, to a stream (here /dev/null).
void BM_BurstEventToStream(benchmark::State& state) {
  EventHub hub;
  hub.add(StreamSink::open("/dev/null"));
  CheckedBurst b;
  b.format = FrameFormat::passport;
  b.frameLength = kPassportLength;
  b.frameWord = 0x3c0089018089671aULL;
  b.burst.channel = 1792;
  b.burst.group = 8240;
  b.burst.site = 17;
  b.good = true;
  std::int64_t ms = 1100000000000;
  for (auto _ : state) hub.publish("burst", "bursts", false, burstEventBody(b), ++ms);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BurstEventToStream)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
