// The web view over real HTTP on loopback: what a browser without the token
// gets beyond loopback, the headers of every answer, the methods and the
// recordings it refuses, and the stream of events.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <filesystem>

#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "web/web_view.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;

struct Served {
  explicit Served(const char* address, const char* token = "", std::string folder = {}) {
    settings.port = testing::freeLoopbackPort();
    settings.address = address;
    settings.token = token;
    view = WebView::start(settings, "talvesk", WebSources{{}, std::move(folder)});
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", settings.port);
    c.set_read_timeout(5, 0);
    return c;
  }
  WebSettings settings;
  std::unique_ptr<WebView> view;
};

void expectSecurityHeaders(const httplib::Result& r, const std::string& what) {
  ASSERT_TRUE(r) << what;
  const std::string csp = r->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << what;
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << what;
  EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << what;
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << what;
  EXPECT_EQ(r->get_header_value("Referrer-Policy"), "no-referrer") << what;
}

TEST(WebView, BeyondLoopbackNothingWithoutTheTokenAndNoViewWithoutOne) {
  EXPECT_EQ(Served("0.0.0.0").view, nullptr);  // reachable by anyone: refused without a token
  Served s("0.0.0.0", "tok-123");
  ASSERT_NE(s.view, nullptr);
  httplib::Client c = s.client();
  for (const char* path : {"/", "/app.js", "/api/board", "/api/events", "/recordings/x.flac", "/nothing"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 401) << path;
    EXPECT_EQ(r->body.find("tok-123"), std::string::npos);
    expectSecurityHeaders(r, path);
  }
  EXPECT_EQ(c.Get("/", {{"Authorization", "Bearer tok-12"}})->status, 401);
  EXPECT_EQ(c.Get("/?token=tok-1234")->status, 401);
  EXPECT_EQ(c.Get("/", {{"Authorization", "Bearer tok-123"}})->status, 200);

  // A first visit with the token: a session cookie, and the token off the address.
  auto first = c.Get("/?token=tok-123");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), "/");
  const std::string cookie = first->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.find("tok-123"), std::string::npos);
  const std::string session = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(c.Get("/api/board", {{"Cookie", session}})->status, 200);
  EXPECT_EQ(c.Get("/api/board", {{"Cookie", session + "x"}})->status, 401);

  Served loopback("127.0.0.1", "tok-456");  // a token that is set is asked for on loopback too
  ASSERT_NE(loopback.view, nullptr);
  EXPECT_EQ(loopback.client().Get("/")->status, 401);
  EXPECT_EQ(loopback.client().Get("/", {{"Authorization", "Bearer tok-456"}})->status, 200);
}

TEST(WebView, OnlyGetAndHeadSmallRequestsAndHeadersOnEveryAnswer) {
  Served s("127.0.0.1");
  ASSERT_NE(s.view, nullptr);
  httplib::Client c = s.client();
  auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);  // no inline script
  expectSecurityHeaders(page, "/");
  EXPECT_EQ(c.Get("/app.css")->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(c.Head("/app.js")->status, 200);
  expectSecurityHeaders(c.Get("/nothing"), "404");
  EXPECT_EQ(c.Get("/nothing")->status, 404);
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
    httplib::Request req;
    req.method = method;
    req.path = "/api/board";
    auto r = c.send(req);
    ASSERT_TRUE(r) << method;
    EXPECT_EQ(r->status, 405) << method;
    expectSecurityHeaders(r, method);
  }
  httplib::Headers many;
  for (int i = 0; i < 100; ++i) many.emplace("X-Filler-" + std::to_string(i), "y");
  EXPECT_EQ(c.Get("/", many)->status, 431);
}

TEST(WebView, RecordingsOnlyFromTheirFolder) {
  testing::TempDir dir("web-served");
  std::filesystem::create_directories(dir / "rec" / "a");
  testing::writeFile(dir / "rec" / "a" / "c.flac", "fLaC-bytes");
  testing::writeFile(dir / "outside.flac", "fLaC-secret");
  std::filesystem::create_symlink(dir / "outside.flac", dir / "rec" / "link.flac");
  Served s("127.0.0.1", "", (dir / "rec").string());
  ASSERT_NE(s.view, nullptr);
  httplib::Client c = s.client();
  auto ok = c.Get("/recordings/a/c.flac");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "fLaC-bytes");
  EXPECT_EQ(ok->get_header_value("Content-Type"), "audio/flac");
  auto part = c.Get("/recordings/a/c.flac", {{"Range", "bytes=2-4"}});
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "aC-");
  for (const char* bad : {"/recordings/../outside.flac", "/recordings/%2e%2e/outside.flac", "/recordings/a/../../outside.flac",
                          "/recordings/link.flac", "/recordings//etc/passwd", "/recordings/%2Fetc%2Fpasswd"}) {
    auto r = c.Get(bad);
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->status, 404) << bad;
    EXPECT_EQ(r->body.find("secret"), std::string::npos) << bad;
  }
}

TEST(WebView, TheStreamOpensOnTheSnapshotAndCarriesEachEventLine) {
  Served s("127.0.0.1");
  ASSERT_NE(s.view, nullptr);
  std::unique_ptr<EventSink> sink = s.view->sink();
  sink->write({"site", false, R"({"v":3,"seq":1,"type":"site","site":"0001","protocol":"regular","title":"Hill","channels":5})"});
  std::mutex m;
  std::string got;
  std::thread reader([&] {
    httplib::Client c = s.client();
    c.Get("/api/events", [&](const char* data, std::size_t n) {
      std::lock_guard<std::mutex> lock(m);
      got.append(data, n);
      return got.find("call_start") == std::string::npos;  // enough once the call came
    });
  });
  auto has = [&](const char* text) {
    std::lock_guard<std::mutex> lock(m);
    return got.find(text) != std::string::npos;
  };
  ASSERT_TRUE(testing::pollUntil([&] { return has("event: snapshot"); }, 5s));
  EXPECT_TRUE(has("\"title\":\"Hill\""));
  sink->write({"calls", true, R"({"v":3,"seq":2,"type":"call_start","channel":2})"});
  EXPECT_TRUE(testing::pollUntil([&] { return has("data: {\"v\":3,\"seq\":2,\"type\":\"call_start\",\"channel\":2}\n\n"); }, 5s));
  reader.join();
  s.view->stop();
  sink->write({"calls", true, R"({"v":3,"seq":3,"type":"call_end","channel":2})"});  // after the view: dropped
}

// A browser that stops reading (or is gone without a word) costs the main
// loop nothing: its lines wait in the ring, the next one gets them all.
TEST(WebView, ABrowserThatNeverReadsHoldsUpNeitherTheMainLoopNorTheOthers) {
  Served s("127.0.0.1");
  ASSERT_NE(s.view, nullptr);
  std::unique_ptr<EventSink> sink = s.view->sink();
  const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(s.settings.port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stuck, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string get = "GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::write(stuck, get.data(), get.size()), static_cast<ssize_t>(get.size()));

  // Far more than its socket holds, each line handed over as the main loop would.
  const std::string filler(1000, 'x');
  for (int i = 0; i < 20000; ++i)
    sink->write({"bursts", false, R"({"v":3,"seq":)" + std::to_string(i) + R"(,"type":"burst","pad":")" + filler + "\"}"});
  sink->write({"calls", true, R"({"v":3,"seq":20000,"type":"call_start","channel":4})"});

  httplib::Client c = s.client();
  std::string got;
  c.Get("/api/events", [&](const char* data, std::size_t n) {
    got.append(data, n);
    return got.find("event: snapshot") == std::string::npos;
  });
  EXPECT_NE(got.find("\"channel\":4"), std::string::npos);  // the page a new browser is given is current
  EXPECT_EQ(c.Get("/api/board")->status, 200);
  ::close(stuck);
}

TEST(WebView, AnAddressThatAsksTooFastIsToldToWait) {
  Served s("127.0.0.1");
  ASSERT_NE(s.view, nullptr);
  httplib::Client c = s.client();
  c.set_keep_alive(true);
  int refused = 0, answered = 0;
  for (int i = 0; i < 600 && refused == 0; ++i) {
    auto r = c.Get("/api/board");
    ASSERT_TRUE(r);
    if (r->status == 429) {
      ++refused;
      EXPECT_EQ(r->get_header_value("Retry-After"), "1");
    } else {
      ++answered;
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_GE(answered, 200);  // a page and its script, style and stream are far from it
}

}  // namespace
}  // namespace ltr
