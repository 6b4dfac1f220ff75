#include "web/web_view.h"

#include <pthread.h>
#include <signal.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/platform_notice.h"
#include "web/call_history.h"
#include "web/live_feed.h"
#include "web/recording_files.h"
#include "web/site_board.h"
#include "web/web_access.h"
#include "web/web_assets.h"

namespace ltr {

namespace {

// Browsers that may watch at once; each holds one server thread.
constexpr std::size_t kMaxStreams = 64;
constexpr std::size_t kThreads = kMaxStreams + 8;
// Lines a browser may fall behind by before it is sent a fresh snapshot.
constexpr std::size_t kRingLines = 512;
constexpr std::size_t kRecentLines = 40;
// A request is a request line and a few headers; no body.
constexpr std::size_t kMaxHeaders = 64;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxPayload = 1024;
constexpr auto kHeartbeat = std::chrono::seconds(15);
constexpr const char* kSessionCookie = "ltrweb_session";

const httplib::Headers& securityHeaders() {
  static const httplib::Headers h{
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; media-src 'self'; "
       "img-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Cross-Origin-Resource-Policy", "same-origin"},
  };
  return h;
}

std::string sseMessage(const char* event, const std::string& data) {
  return std::string("event: ") + event + "\ndata: " + data + "\n\n";
}

// Feeds the board on the main loop; the feed outlives the server.
class BoardSink final : public EventSink {
 public:
  BoardSink(std::shared_ptr<LiveFeed> feed, const std::string& program) : feed_(std::move(feed)), board_(program) {
    feed_->publish(board_.snapshot(), nullptr, false);
  }
  void write(const PublishedEvent& event) override {
    std::string snapshot;
    if (board_.apply(event.line)) snapshot = board_.snapshot();
    feed_->publish(std::move(snapshot), std::make_shared<const std::string>(event.line), SiteBoard::kept(event.line));
  }
  void siteChannels(const std::vector<std::pair<int, std::string>>& channels) {
    board_.siteChannels(channels);
    feed_->republish(board_.snapshot());
  }

 private:
  std::shared_ptr<LiveFeed> feed_;
  SiteBoard board_;
};

class HttpWebView final : public WebView {
 public:
  HttpWebView(const WebSettings& settings, const std::string& program, const WebSources& sources)
      : settings_(settings),
        sources_(sources),
        program_(program),
        feed_(std::make_shared<LiveFeed>(kRingLines, kMaxStreams, kRecentLines)),
        // A token that is set is asked for on loopback too.
        needsToken_(!isLoopbackAddress(settings.address) || !settings.token.empty()),
        session_(randomSecret()) {}
  ~HttpWebView() override { stop(); }

  bool listen(std::string& why) {
    if (needsToken_ && (settings_.token.empty() || session_.empty())) {
      // Beyond loopback without a token, or no random session to give.
      why = "TRACKWEBADDRESS=" + settings_.address + " is reachable beyond loopback: set TRACKWEBTOKEN; no web view";
      return false;
    }
    configure();
    if (!server_.bind_to_port(settings_.address, settings_.port)) {
      why = "TRACKWEBPORT=" + std::to_string(settings_.port) + ": cannot listen on " + settings_.address +
            "; no web view";
      return false;
    }
    // A browser that goes away must not end the program with SIGPIPE, and
    // the program's signals belong to its main loop: the server's threads
    // (and the pool they start) take none.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return true;
  }

  std::unique_ptr<EventSink> sink() override {
    auto sink = std::make_unique<BoardSink>(feed_, program_);
    board_ = sink.get();
    return sink;
  }
  void siteChannels(const std::vector<std::pair<int, std::string>>& channels) override {
    if (board_ != nullptr) board_->siteChannels(channels);
  }
  int port() const override { return settings_.port; }

  void stop() override {
    if (stopped_.exchange(true)) return;
    feed_->stop();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void configure() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_.set_default_headers(securityHeaders());
    server_.set_payload_max_length(kMaxPayload);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    server_.set_keep_alive_timeout(2);
    // Headers and body leave in separate writes: no waiting on the ACK between.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_max_count(100);
    server_.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return admit(req, res); });
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    });
    for (const char* path : {"/", "/index.html", "/app.js", "/app.css"})
      server_.Get(path, [](const httplib::Request& req, httplib::Response& res) {
        const WebAsset* a = findWebAsset(req.path);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(a->body.data(), a->body.size(), a->contentType);
      });
    server_.Get("/api/board", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(feed_->page(), "application/json");
    });
    server_.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) { stream(req, res); });
    server_.Get("/api/calls", [this](const httplib::Request& req, httplib::Response& res) {
      const HistoryAnswer a = callHistory(sources_.callLogPath, sources_.recordingsFolder, [&req](const char* key) {
        return req.has_param(key) ? req.get_param_value(key) : std::string();
      });
      res.status = a.status;
      res.set_header("Cache-Control", "no-store");
      res.set_content(a.json, "application/json");
    });
    server_.Get(R"(/recordings/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      serveRecording(req.matches[1].str(), res);
    });
  }

  using Outcome = httplib::Server::HandlerResponse;

  // Everything a request must pass before it is answered.
  Outcome admit(const httplib::Request& req, httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      return Outcome::Handled;
    }
    {
      std::lock_guard<std::mutex> lock(rateMutex_);
      if (!rate_.allow(req.remote_addr, RateLimit::Clock::now())) {
        res.status = 429;
        res.set_header("Retry-After", "1");
        return Outcome::Handled;
      }
    }
    std::size_t headerBytes = 0;
    for (const auto& [name, value] : req.headers) headerBytes += name.size() + value.size() + 4;
    if (req.headers.size() > kMaxHeaders || headerBytes > kMaxHeaderBytes) {
      res.status = 431;
      return Outcome::Handled;
    }
    if (!req.body.empty()) {
      res.status = 413;
      return Outcome::Handled;
    }
    if (!needsToken_) return Outcome::Unhandled;
    if (sameSecret(bearerToken(req.get_header_value("Authorization")), settings_.token)) return Outcome::Unhandled;
    if (sameSecret(cookieValue(req.get_header_value("Cookie"), kSessionCookie), session_)) return Outcome::Unhandled;
    if (req.has_param("token") && sameSecret(req.get_param_value("token"), settings_.token)) {
      // The token leaves the address bar at once; the browser keeps a
      // session of this run instead, one no script can read.
      res.status = 303;
      res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + session_ + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Location", req.path);
      res.set_header("Cache-Control", "no-store");
      return Outcome::Handled;
    }
    res.status = 401;
    res.set_header("WWW-Authenticate", "Bearer realm=\"ltrwatch\"");
    return Outcome::Handled;
  }

  void stream(const httplib::Request&, httplib::Response& res) {
    std::string page;
    std::shared_ptr<FeedClient> client = feed_->join(page);
    if (client == nullptr) {
      res.status = 503;
      res.set_header("Retry-After", "5");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    auto first = std::make_shared<std::string>(sseMessage("snapshot", page));
    std::shared_ptr<LiveFeed> feed = feed_;
    res.set_chunked_content_provider(
        "text/event-stream",
        [feed, client, first](std::size_t, httplib::DataSink& sink) {
          std::string out;
          if (!first->empty()) {
            out.swap(*first);
          } else {
            std::vector<EventLine> lines;
            std::string fresh;
            if (!feed->next(*client, lines, fresh, kHeartbeat)) return false;
            if (!fresh.empty()) out = sseMessage("snapshot", fresh);
            for (const EventLine& l : lines) (out += "data: ") += *l + "\n\n";
            if (out.empty()) out = ": still here\n\n";
          }
          return sink.write(out.data(), out.size());
        },
        [feed, client](bool) { feed->leave(client); });
  }

  void serveRecording(const std::string& relative, httplib::Response& res) {
    const std::optional<std::filesystem::path> file = recordingFile(sources_.recordingsFolder, relative);
    std::error_code e;
    const std::uintmax_t size = file ? std::filesystem::file_size(*file, e) : 0;
    auto in = file ? std::make_shared<std::ifstream>(*file, std::ios::binary) : nullptr;
    if (!file || e || !*in) {
      res.status = 404;
      return;
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_content_provider(static_cast<std::size_t>(size), recordingContentType(*file),
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               char buffer[64 * 1024];
                               in->clear();
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
                               const std::streamsize got = in->gcount();
                               return got > 0 && sink.write(buffer, static_cast<std::size_t>(got));
                             });
  }

  WebSettings settings_;
  WebSources sources_;
  std::string program_;
  std::shared_ptr<LiveFeed> feed_;
  BoardSink* board_ = nullptr;  // the hub owns it
  bool needsToken_;
  std::string session_;
  httplib::Server server_;
  std::thread thread_;
  std::mutex rateMutex_;
  RateLimit rate_{50.0, 200.0};
  std::atomic<bool> stopped_{false};
};

}  // namespace

WebSources webSources(const Settings& s) { return {s.calls.path, s.recording.folder}; }

std::unique_ptr<WebView> WebView::start(const WebSettings& settings, const std::string& program,
                                        const WebSources& sources) {
  for (const std::string& n : settings.notices) platformNotice(n);
  if (settings.port == 0) return nullptr;
  auto view = std::make_unique<HttpWebView>(settings, program, sources);
  std::string why;
  if (!view->listen(why)) {
    platformNotice(why);
    return nullptr;
  }
  return view;
}

}  // namespace ltr
