// Browsers watching the web view: N clients on loopback hold the event
// stream open while the main loop hands the view lines at a site's pace
// (150 a second: the monitor's bursts of every channel of a 20-channel
// site; 10 a second: a busy tracker's calls). The clients run in a child
// process, so the figure is the program's own: the sink on the main loop and
// the server's threads, as a share of one core. Decoding is not part of it:
// the view only passes on lines the programs already made. Arguments:
// watchers (-1: no view, the cost of the loop that stands in for the
// program's), lines a second. LTR_BENCH_WEB_SECONDS: the time watched
// (default 10).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "web/web_view.h"

namespace {

using namespace ltr;
using Clock = std::chrono::steady_clock;

int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

double threadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The child: `n` event streams, read until the parent ends it; on `report`
// the bytes they took altogether.
[[noreturn]] void watch(int port, int n, int ready, int report) {
  std::vector<int> socks;
  for (int i = 0; i < n; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(1);
    const std::string get = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
    if (::write(s, get.data(), get.size()) != static_cast<ssize_t>(get.size())) ::_exit(1);
    socks.push_back(s);
  }
  std::vector<std::thread> readers;
  std::atomic<std::uint64_t> bytes{0};
  for (int s : socks)
    readers.emplace_back([s, &bytes] {
      char buf[16384];
      for (ssize_t got; (got = ::read(s, buf, sizeof buf)) > 0;) bytes += static_cast<std::uint64_t>(got);
    });
  char one = 1;
  (void)!::write(ready, &one, 1);
  char stop;
  (void)!::read(report, &stop, 1);  // the parent says when
  const std::uint64_t total = bytes.load();
  (void)!::write(report, &total, sizeof total);
  ::_exit(0);
}

std::string burstLine(std::uint64_t seq) {
  char line[400];
  std::snprintf(line, sizeof line,
                "{\"v\":4,\"seq\":%llu,\"type\":\"burst\",\"time\":\"2026-12-26T06:00:00.000Z\",\"protocol\":\"regular\","
                "\"frame_length\":40,\"raw\":\"0a1b2c3d4e\",\"fields\":{\"channel\":%llu,\"group\":%llu,\"free\":3,"
                "\"area\":1,\"home\":2},\"check\":{\"good\":true,\"crc_error\":0,\"parity_error\":0,\"crc_inverted\":false}}",
                static_cast<unsigned long long>(seq), static_cast<unsigned long long>(1 + seq % 20),
                static_cast<unsigned long long>(seq % 200));
  return line;
}

void BM_WebWatchers(benchmark::State& state) {
  const int watchers = static_cast<int>(state.range(0));
  const char* env = std::getenv("LTR_BENCH_WEB_SECONDS");
  const double seconds = env != nullptr ? std::atof(env) : 10.0;
  const auto every = std::chrono::microseconds(1000000 / state.range(1));
  ::signal(SIGPIPE, SIG_IGN);
  for (auto _ : state) {
    WebSettings settings;
    settings.port = freePort();
    std::unique_ptr<WebView> view = watchers < 0 ? nullptr : WebView::start(settings, "quorvex", {});
    if (watchers < 0) {
      const double cpu0 = cpuSeconds();
      const Clock::time_point t0 = Clock::now();
      std::uint64_t seq = 0;
      for (Clock::time_point next = t0; next - t0 < std::chrono::duration<double>(seconds); next += every) {
        std::this_thread::sleep_until(next);
        benchmark::DoNotOptimize(burstLine(++seq));
      }
      state.counters["cpu_percent_of_one_core"] =
          100.0 * (cpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count();
      state.counters["lines_sent"] = static_cast<double>(seq);
      continue;
    }
    if (view == nullptr) {
      state.SkipWithError("the web view could not listen");
      return;
    }
    std::unique_ptr<EventSink> sink = view->sink();
    int ready[2], report[2];
    if (::pipe(ready) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, report) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) watch(settings.port, watchers, ready[1], report[1]);
    char one;
    (void)!::read(ready[0], &one, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // every stream has had its snapshot

    const double cpu0 = cpuSeconds();
    const double main0 = threadSeconds();
    const Clock::time_point t0 = Clock::now();
    std::uint64_t seq = 0;
    for (Clock::time_point next = t0; next - t0 < std::chrono::duration<double>(seconds); next += every) {
      std::this_thread::sleep_until(next);
      sink->write({"bursts", false, burstLine(++seq)});
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    const double mainLoop = threadSeconds() - main0;

    (void)!::write(report[0], &one, 1);
    std::uint64_t bytes = 0;
    (void)!::read(report[0], &bytes, sizeof bytes);
    view->stop();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);

    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["main_loop_percent"] = 100.0 * mainLoop / wall;
    state.counters["server_threads_percent"] = 100.0 * (cpu - mainLoop) / wall;
    state.counters["lines_sent"] = static_cast<double>(seq);
    state.counters["kbytes_to_watchers"] = static_cast<double>(bytes) / 1000.0;
  }
}
BENCHMARK(BM_WebWatchers)
    ->Args({-1, 150})
    ->Args({0, 150})
    ->Args({1, 150})
    ->Args({50, 150})
    ->Args({-1, 10})
    ->Args({50, 10})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
