// The call log of a year of a busy site: a million calls over 365 days
// (about 2,700 a day, 200 groups, 500 radios, 20 channels). Questions as
// ltrcalls asks them, by group and day (goal under 50 ms), by radio and day,
// by a part of a title and a day, a group's whole year; and the main loop's
// side of writing: handing a call to the writer while its thread writes,
// and while the disk holds it up (another connection keeps the database
// locked), which must cost the same.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "calllog/call_db.h"
#include "calllog/call_log_writer.h"
#include "calllog/call_query.h"

namespace ltr {
namespace {

constexpr int kCalls = 1000000;
constexpr int kDays = 365;
constexpr int kGroups = 200;
constexpr int kRadios = 500;
constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kYearStart = 1767225600000;  // 2026-01-01T00:00:00Z

std::filesystem::path folder() {
  static const std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("ltr_bench_calls_" + std::to_string(::getpid()));
  return p;
}

CallRow callNumber(int i, std::mt19937& random) {
  CallRow r;
  r.callId = "1767225600000-" + std::to_string(i + 1);
  r.site = "0001";
  r.siteTitle = "Riverside County Trunk";
  r.channel = static_cast<int>(random() % 20) + 1;
  r.frequency = "851.0125";
  r.frequencyHz = 851012500;
  const auto group = static_cast<std::uint32_t>(random() % kGroups + 1);
  char text[16];
  std::snprintf(text, sizeof text, "%u-%03u %04X", group / 20 + 1, group % 250, group);
  r.target = {true, group, "group", text, "Group " + std::to_string(group) + " Dispatch", static_cast<int>(group % 100)};
  if (random() % 2 == 0) {
    const auto radio = static_cast<std::uint32_t>(random() % kRadios + 1000);
    r.radio = {true, radio, "radio", std::to_string(radio), "Unit " + std::to_string(radio), 51};
  }
  r.priority = r.target.priority;
  r.startMs = kYearStart + static_cast<std::int64_t>(i) * (kDays * kDayMs / kCalls) + random() % 1000;
  r.endMs = r.startMs + 1000 + random() % 14000;
  r.followed = random() % 3 == 0;
  return r;
}

// Made once for every benchmark of the run, removed at exit.
const std::filesystem::path& yearLog() {
  static const std::filesystem::path path = [] {
    std::filesystem::create_directories(folder());
    const std::filesystem::path p = folder() / "calls.db";
    std::string why;
    auto db = CallDb::open(p.string(), CallDb::Mode::write, why);
    if (!db) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::exit(1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    std::mt19937 random(7);
    std::vector<CallRow> batch;
    for (int i = 0; i < kCalls; ++i) {
      batch.push_back(callNumber(i, random));
      if (batch.size() == 50000 || i + 1 == kCalls) {
        if (!insertCalls(*db, batch, why)) {
          std::fprintf(stderr, "%s\n", why.c_str());
          std::exit(1);
        }
        batch.clear();
      }
    }
    db.reset();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fprintf(stderr, "a year's call log: %d calls written in %.1f s, %.0f MB\n", kCalls, s,
                 static_cast<double>(std::filesystem::file_size(p)) / 1e6);
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return p;
  }();
  return path;
}

std::unique_ptr<CallDb> reader() {
  std::string why;
  auto db = CallDb::open(yearLog().string(), CallDb::Mode::readOnly, why);
  if (!db) std::fprintf(stderr, "%s\n", why.c_str());
  return db;
}

// One question a pass, on a day and an ID drawn at random.
template <class Ask>
void askAtRandom(benchmark::State& state, Ask ask) {
  auto db = reader();
  std::mt19937 random(11);
  std::size_t rows = 0, asked = 0;
  for (auto _ : state) {
    CallQuery q;
    ask(q, random);
    std::string why;
    const std::vector<CallRow> got = queryCalls(*db, q, why);
    if (!why.empty()) state.SkipWithError(why.c_str());
    rows += got.size();
    ++asked;
    benchmark::DoNotOptimize(got.data());
  }
  state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(asked ? asked : 1);
}

void aDay(CallQuery& q, std::mt19937& random) {
  q.fromMs = kYearStart + static_cast<std::int64_t>(random() % kDays) * kDayMs;
  q.untilMs = *q.fromMs + kDayMs;
}

void BM_GroupAndDay(benchmark::State& state) {
  askAtRandom(state, [](CallQuery& q, std::mt19937& random) {
    q.group = callMatch(std::to_string(random() % kGroups + 1));
    aDay(q, random);
  });
}
BENCHMARK(BM_GroupAndDay)->Unit(benchmark::kMillisecond);

// As ltrcalls does it: the database opened for the one question.
void BM_OpenThenGroupAndDay(benchmark::State& state) {
  yearLog();
  std::mt19937 random(13);
  for (auto _ : state) {
    auto db = reader();
    CallQuery q;
    q.group = callMatch(std::to_string(random() % kGroups + 1));
    aDay(q, random);
    std::string why;
    benchmark::DoNotOptimize(queryCalls(*db, q, why).size());
  }
}
BENCHMARK(BM_OpenThenGroupAndDay)->Unit(benchmark::kMillisecond);

void BM_RadioAndDay(benchmark::State& state) {
  askAtRandom(state, [](CallQuery& q, std::mt19937& random) {
    q.radio = callMatch(std::to_string(random() % kRadios + 1000));
    aDay(q, random);
  });
}
BENCHMARK(BM_RadioAndDay)->Unit(benchmark::kMillisecond);

void BM_TitleAndDay(benchmark::State& state) {
  askAtRandom(state, [](CallQuery& q, std::mt19937& random) {
    q.group = callMatch("group " + std::to_string(random() % kGroups + 1) + " disp");
    aDay(q, random);
  });
}
BENCHMARK(BM_TitleAndDay)->Unit(benchmark::kMillisecond);

void BM_GroupWholeYear(benchmark::State& state) {
  askAtRandom(state, [](CallQuery& q, std::mt19937& random) { q.group = callMatch(std::to_string(random() % kGroups + 1)); });
}
BENCHMARK(BM_GroupWholeYear)->Unit(benchmark::kMillisecond);

// The main loop's cost of a finished call: a row handed to the writer.
void handOver(benchmark::State& state, bool diskHeld) {
  std::filesystem::create_directories(folder());
  const std::filesystem::path p = folder() / (diskHeld ? "held.db" : "live.db");
  std::filesystem::remove(p);
  CallLogWriter writer(p.string());
  sqlite3* holder = nullptr;
  if (diskHeld) {
    // The writer's thread must have made the file before it is held.
    { std::string why; CallDb::open(p.string(), CallDb::Mode::write, why); }
    sqlite3_open(p.c_str(), &holder);
    sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  }
  std::mt19937 random(17);
  std::vector<CallRow> rows;
  for (int i = 0; i < 4096; ++i) rows.push_back(callNumber(i, random));
  std::size_t n = 0;
  for (auto _ : state) {
    CallRow r = rows[n % rows.size()];
    r.callId += '-';
    r.callId += std::to_string(n++);
    writer.add(std::move(r));
  }
  state.counters["written"] = static_cast<double>(writer.written());
  if (holder != nullptr) {
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
  }
  writer.close(std::chrono::seconds(30));
}

void BM_HandACallToTheWriter(benchmark::State& state) { handOver(state, false); }
BENCHMARK(BM_HandACallToTheWriter);
void BM_HandACallToTheWriterWhileTheDiskIsHeld(benchmark::State& state) { handOver(state, true); }
BENCHMARK(BM_HandACallToTheWriterWhileTheDiskIsHeld);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
