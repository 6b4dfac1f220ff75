// An rtl_tcp server stand-in on loopback: the commands a connection is
// sent and their values, the samples after the header, a server that goes
// away and comes back; and a SoapySDR device that is not there.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/iq_rtltcp.h"
#include "capture/iq_source.h"
#include "capture/platform_notice.h"
#include "tests/support/poll.h"
#include "tests/support/rtl_tcp_server.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;
using testing::RtlTcpCommand;
using testing::RtlTcpServer;

IqSourceSettings tuned() {
  IqSourceSettings s;
  s.centreHz = 851.0125e6;
  s.sampleRate = 2.4e6;
  return s;
}

bool noticeSaid(const std::string& text) {
  for (const std::string& n : platformNotices())
    if (n == text) return true;
  return false;
}

// Reads on a thread of its own, as the site input does, until stopped.
struct Consumer {
  explicit Consumer(IqSource& s) : source(s), thread([this] { run(); }) {}
  ~Consumer() {
    source.stop();
    thread.join();
  }
  void run() {
    std::vector<IqSample> buf(4096);
    for (;;) {
      const std::size_t n = source.read(buf.data(), buf.size());
      if (n == 0) break;
      std::lock_guard<std::mutex> g(lock);
      for (std::size_t i = 0; i < n; ++i)
        if (buf[i] != first) ++strays;
      count += n;
    }
    finished = true;
  }
  std::uint64_t samples() {
    std::lock_guard<std::mutex> g(lock);
    return count;
  }
  IqSource& source;
  const IqSample first{72.5f / 127.5f, -72.5f / 127.5f};  // bytes 200, 55
  std::mutex lock;
  std::uint64_t count = 0, strays = 0;
  std::atomic<bool> finished{false};
  std::thread thread;
};

std::vector<std::uint8_t> wire(std::initializer_list<std::pair<int, std::uint32_t>> commands) {
  std::vector<std::uint8_t> out;
  for (const auto& [c, v] : commands)
    out.insert(out.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(v >> 24),
                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v)});
  return out;
}

TEST(RtlTcp, TheSettingsBecomeTheCommandsOfEachConnection) {
  IqSourceSettings manual = tuned();
  manual.gainDb = 38.6;
  manual.ppm = -57.4;
  manual.ppmFixed = true;
  IqSourceSettings zero = tuned();
  zero.ppmFixed = true;  // a fixed 0 is told too: the server may have kept another
  struct Row {
    IqSourceSettings settings;
    std::vector<std::uint8_t> want;
  };
  const Row rows[] = {
      {tuned(), wire({{0x02, 2400000}, {0x01, 851012500}, {0x03, 0}, {0x08, 0}})},
      {manual, wire({{0x02, 2400000}, {0x05, static_cast<std::uint32_t>(-57)}, {0x01, 851012500}, {0x03, 1},
                     {0x04, 386}, {0x08, 0}})},
      {zero, wire({{0x02, 2400000}, {0x05, 0}, {0x01, 851012500}, {0x03, 0}, {0x08, 0}})},
  };
  for (const Row& r : rows) EXPECT_EQ(rtlTcpSetupCommands(r.settings), r.want);
}

TEST(RtlTcp, ReadsTheSamplesAfterTheHeaderAndComesBackWithTheServer) {
  RtlTcpServer server(std::string("\xc8\x37", 2), 400000);
  ASSERT_TRUE(server.listening());
  IqSourceSettings s = tuned();
  s.gainDb = 20;
  s.ppm = 61;
  s.ppmFixed = true;
  const std::string value = "rtltcp:127.0.0.1:" + std::to_string(server.port());
  auto src = makeIqSource(value, s);
  ASSERT_EQ(src->openFailure(), "");
  EXPECT_FALSE(src->isFile());
  EXPECT_TRUE(src->appliesCorrection());
  EXPECT_EQ(src->sampleRate(), 2.4e6);
  EXPECT_EQ(src->centreHz(), 851.0125e6);
  Consumer reader(*src);
  ASSERT_TRUE(testing::pollUntil([&] { return reader.samples() >= 20000; }, 5s));
  EXPECT_NE(src->describe().find("(R820T, 2.4 Msps at 851.0125 MHz, connected)"), std::string::npos)
      << src->describe();
  const std::vector<RtlTcpCommand> first = {{0x02, 2400000, 1}, {0x05, 61, 1}, {0x01, 851012500, 1},
                                            {0x03, 1, 1},       {0x04, 200, 1}, {0x08, 0, 1}};
  EXPECT_EQ(server.commands(), first);
  EXPECT_EQ(src->lostSamples(), 0u);

  server.goAway();
  ASSERT_TRUE(testing::pollUntil([&] { return noticeSaid(value + ": connection closed by the server; trying again"); },
                                 5s));
  const std::uint64_t before = reader.samples();
  EXPECT_FALSE(reader.finished) << "a server that goes away is no end";
  EXPECT_NE(src->describe().find("not connected"), std::string::npos);
  ASSERT_TRUE(server.comeBack());
  ASSERT_TRUE(testing::pollUntil([&] { return reader.samples() >= before + 20000; }, 5s));
  EXPECT_EQ(server.connections(), 2);
  auto again = server.commands();
  ASSERT_EQ(again.size(), 12u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(again[6 + i], (RtlTcpCommand{first[i].code, first[i].value, 2}));
  EXPECT_GT(src->lostSamples(), 0u);
  EXPECT_TRUE(testing::pollUntil([&] { return platformNotices().back().rfind(value + ": connected again (about ", 0) == 0; }, 1s));
  {
    std::lock_guard<std::mutex> g(reader.lock);
    EXPECT_EQ(reader.strays, 0u) << "a header or half a sample was read as samples";
  }

  // Stopped while the server is away: the waiting read returns.
  server.goAway();
  ASSERT_TRUE(testing::pollUntil([&] { return !server.clientConnected(); }, 5s));
  src->stop();
  EXPECT_TRUE(testing::pollUntil([&] { return reader.finished.load(); }, 5s));
}

TEST(RtlTcp, AServerThatIsNoneOrAbsentIsSaidOnceAndAskedAgain) {
  RtlTcpServer server(std::string("\xc8\x37", 2), 100000);
  server.setHeader("HTTP/1.1 200");
  const std::string value = "rtltcp:localhost:" + std::to_string(server.port());
  auto src = makeIqSource(value, tuned());
  {
    Consumer reader(*src);
    ASSERT_TRUE(testing::pollUntil([&] { return server.connections() >= 3; }, 5s)) << "asked again";
    EXPECT_EQ(reader.samples(), 0u);
    EXPECT_TRUE(noticeSaid(value + ": not an rtl_tcp server (no RTL0 header); trying again"));
    server.setHeader(std::string("RTL0\0\0\0\x01\0\0\0\x0e", 12));  // E4000
    ASSERT_TRUE(testing::pollUntil([&] { return reader.samples() > 0; }, 5s));
    EXPECT_NE(src->describe().find("(E4000, "), std::string::npos) << src->describe();
    EXPECT_TRUE(testing::pollUntil([&] { return platformNotices().back() == value + ": connected"; }, 1s));
  }
  std::size_t said = 0;
  for (const std::string& n : platformNotices()) said += n.rfind(value + ": ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(said, 2u) << "one outage, said once, and its end";
}

TEST(RtlTcp, BadAddressesAndMissingSettingsAreRefused) {
  IqSourceSettings noCentre = tuned();
  noCentre.centreHz = 0;
  IqSourceSettings tooHigh = tuned();
  tooHigh.centreHz = 5.8e9;
  struct Row {
    const char* value;
    IqSourceSettings settings;
    const char* failure;
  };
  const Row rows[] = {
      {"rtltcp:localhost", tuned(), "rtltcp:localhost: expected rtltcp:HOST:PORT"},
      {"rtltcp::1234", tuned(), "rtltcp::1234: expected rtltcp:HOST:PORT"},
      {"rtltcp:host:0", tuned(), "rtltcp:host:0: expected rtltcp:HOST:PORT"},
      {"rtltcp:host:65536", tuned(), "rtltcp:host:65536: expected rtltcp:HOST:PORT"},
      {"rtltcp:host:12a4", tuned(), "rtltcp:host:12a4: expected rtltcp:HOST:PORT"},
      {"rtltcp:host:1234", noCentre, "rtltcp:host:1234: TRACKIQCENTRE is not set: give the centre frequency in MHz"},
      {"rtltcp:host:1234", tooHigh, "rtltcp:host:1234: rtl_tcp tunes up to 4294.967295 MHz"},
  };
  for (const Row& r : rows) EXPECT_EQ(makeIqSource(r.value, r.settings)->openFailure(), r.failure) << r.value;
  EXPECT_EQ(makeIqSource("rtltcp:[::1]:1234", tuned())->openFailure(), "");
}

TEST(Soapy, ADeviceThatCannotBeMadeSaysSoapysReason) {
  auto none = makeIqSource("soapy:driver=nosuchdriver", tuned());
  EXPECT_EQ(none->openFailure(), "soapy:driver=nosuchdriver: SoapySDR::Device::make() no match");
  std::vector<IqSample> buf(16);
  EXPECT_EQ(none->read(buf.data(), buf.size()), 0u);
  EXPECT_EQ(none->sampleRate(), 0);
  // SoapySDR's own argument text: keys, values and spaces reach it whole.
  EXPECT_EQ(makeIqSource("soapy:driver=nosuchdriver, serial = 00000001", tuned())->openFailure(),
            "soapy:driver=nosuchdriver, serial = 00000001: SoapySDR::Device::make() no match");
  IqSourceSettings noCentre = tuned();
  noCentre.centreHz = 0;
  EXPECT_EQ(makeIqSource("soapy:driver=nosuchdriver", noCentre)->openFailure(),
            "soapy:driver=nosuchdriver: TRACKIQCENTRE is not set: give the centre frequency in MHz");
}

}  // namespace
}  // namespace ltr
