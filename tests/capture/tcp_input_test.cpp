#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "capture/platform_notice.h"
#include "capture/port_input_factory.h"
#include "tests/capture/capture_fixture.h"
#include "capture/tcp_input.h"
#include "tests/support/poll.h"

namespace ltr {
namespace {

// A socket closed at the end of its scope, even after a failed assertion.
struct Fd {
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset(int f = -1) {
    if (fd >= 0) close(fd);
    fd = f;
  }
  int fd;
};

// A loopback listener on a port of the system's choosing (or a given one).
struct Listener {
  explicit Listener(int wanted = 0) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(wanted));
    ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 4) == 0;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  int accept1() {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return -1;
    return accept(fd, nullptr, nullptr);
  }
  int fd, port;
  bool ok;
};

std::string receive(int fd, std::size_t n) {
  std::string out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    char buf[64];
    const ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k <= 0) break;
    out.append(buf, static_cast<std::size_t>(k));
  }
  return out;
}

void sendText(PortInput& in, const std::string& s) {
  for (char c : s) in.transmit(static_cast<std::uint8_t>(c));
}

TEST(TcpInput, BytesReachThePeerAndItsRepliesAreDiscarded) {
  Listener l;
  ASSERT_TRUE(l.ok);
  auto in = test::inputFor(2, "tcp:127.0.0.1:" + std::to_string(l.port));
  const Fd peer(l.accept1());
  ASSERT_GE(peer.fd, 0);
  EXPECT_EQ(in->describe(), "tcp:127.0.0.1:" + std::to_string(l.port) + " (connected)");
  sendText(*in, "F 145500000\n");
  EXPECT_EQ(receive(peer.fd, 12), "F 145500000\n");
  const std::string reply(5000, 'R');
  ASSERT_EQ(send(peer.fd, reply.data(), reply.size(), 0), 5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sendText(*in, "f\n");
  EXPECT_EQ(receive(peer.fd, 2), "f\n");
}

TEST(TcpInput, APeerThatClosesIsAskedAgainWithoutACommandAndGetsTheRestoreFirst) {
  Listener l;
  ASSERT_TRUE(l.ok);
  auto in = test::inputFor(4, "tcp:localhost:" + std::to_string(l.port));
  Fd peer(l.accept1());
  ASSERT_GE(peer.fd, 0);
  in->setRestoreBytes("M FM 0\n");
  sendText(*in, "M FM 0\n");  // the start-up, as the receiver sends it
  in->setRestoreBytes("M FM 0\nF 1\n");
  sendText(*in, "F 1\n");
  EXPECT_EQ(receive(peer.fd, 11), "M FM 0\nF 1\n");  // not twice on the first connection
  peer.reset();
  const std::string name = "COM4: tcp:localhost:" + std::to_string(l.port) + ": ";
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return !static_cast<TcpInput&>(*in).connected(); },
                                      std::chrono::seconds(5)));
  // A tune while the connection is down is dropped, but the restore has it.
  in->setRestoreBytes("M FM 0\nF 2\n");
  sendText(*in, "F 2\n");
  peer.reset(l.accept1());  // asked again with nothing more sent
  ASSERT_GE(peer.fd, 0) << "reconnected";
  EXPECT_EQ(receive(peer.fd, 11), "M FM 0\nF 2\n");
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return platformNotices().back() == name + "connected"; },
                                      std::chrono::seconds(5)));
  in->setRestoreBytes("M FM 0\nF 3\n");
  sendText(*in, "F 3\n");
  EXPECT_EQ(receive(peer.fd, 4), "F 3\n");
  const auto notes = platformNotices();
  EXPECT_NE(std::find(notes.begin(), notes.end(), name + "connection closed by the peer"), notes.end());
}

TEST(TcpInput, AbsentPeerIsReportedOnceThenFoundWhenItAppears) {
  int port = 0;
  {
    Listener probe;  // a free port, closed again
    port = probe.port;
  }
  const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
  const auto before = platformNotices().size();
  auto in = test::inputFor(3, name);
  EXPECT_EQ(in->describe(), name + " (not connected)");
  in->setRestoreBytes("M FM 0\n");
  sendText(*in, "M FM 0\n");  // dropped
  auto notes = platformNotices();
  ASSERT_EQ(notes.size(), before + 1);
  EXPECT_EQ(notes.back(), "COM3: " + name + ": Connection refused");

  Listener back(port);
  ASSERT_TRUE(back.ok);
  const Fd peer(back.accept1());  // found by the port's own retries
  ASSERT_GE(peer.fd, 0);
  EXPECT_EQ(receive(peer.fd, 7), "M FM 0\n");
  EXPECT_TRUE(ltr::testing::pollUntil([&] { return in->describe() == name + " (connected)"; },
                                      std::chrono::seconds(5)));
  notes = platformNotices();
  EXPECT_EQ(std::count(notes.begin() + static_cast<std::ptrdiff_t>(before), notes.end(),
                       "COM3: " + name + ": Connection refused"),
            1);
  EXPECT_EQ(notes.back(), "COM3: " + name + ": connected");
}

TEST(TcpInput, PeerThatNeverAnswersTheConnectDoesNotHoldTheLoop) {
  // A listener whose queue is full drops further connection requests
  // unanswered, as a host that is switched off does.
  const int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(lfd, 0), 0);
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const Fd listener(lfd);
  std::vector<std::unique_ptr<Fd>> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(std::make_unique<Fd>(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)));
    connect(fillers.back()->fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  const std::string name = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  auto in = test::inputFor(2, name);  // start-up waits its half second, then says so
  EXPECT_EQ(in->describe(), name + " (not connected)");
  EXPECT_EQ(platformNotices().back(), "COM2: " + name + ": Connection timed out");

  // Commands at a steady pace while the port goes on trying: each returns at once.
  auto longest = std::chrono::steady_clock::duration{};
  const auto start = std::chrono::steady_clock::now();
  ltr::testing::pollUntil(
      [&] {
        const auto t0 = std::chrono::steady_clock::now();
        sendText(*in, "F 851012500\n");
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
        return t0 - start > std::chrono::milliseconds(2500);
      },
      std::chrono::seconds(5), std::chrono::milliseconds(20));
  EXPECT_LT(longest, std::chrono::milliseconds(100));
}

TEST(TcpInput, MalformedValuesGiveNothingAttached) {
  for (const char* v : {"tcp:nohostport", "tcp:host:", "tcp::4532", "tcp:host:99999", "tcp:h:12a"}) {
    auto in = test::inputFor(1, v);
    EXPECT_NE(in->describe().find("(not a HOST:PORT)"), std::string::npos) << v;
    EXPECT_EQ(platformNotices().back(), std::string("COM1: ") + v + ": expected tcp:HOST:PORT");
    in->transmit('x');
  }
}

}  // namespace
}  // namespace ltr
