#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/edge_log.h"
#include "capture/input_end.h"
#include "capture/interrupt_capture.h"
#include "capture/no_input.h"
#include "capture/platform_clock.h"
#include "capture/platform_notice.h"
#include "capture/platform_wait.h"
#include "capture/port_input_factory.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {


std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "capture_" + std::to_string(::getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<EdgeLogEntry> readAll(const std::string& path, std::uint64_t* malformed = nullptr) {
  EdgeLogReader r;
  std::string error;
  EXPECT_TRUE(r.open(path, error)) << error;
  std::vector<EdgeLogEntry> out;
  EdgeLogEntry e;
  while (r.next(e)) out.push_back(e);
  if (malformed) *malformed = r.malformed();
  return out;
}

TEST(EdgeLogLine, Table) {
  struct Row {
    const char* line;
    bool good, comment;
    std::uint32_t interval;
    bool level;
  };
  const Row rows[] = {
      {"4000 1", true, false, 4000, true},
      {"  1335\t0 \r", true, false, 1335, false},
      {"0 0", true, false, 0, false},
      {"2147483647 1", true, false, 2147483647u, true},
      {"2147483648 1", false, false, 0, false},  // wider than an EdgeSample holds
      {"99999999999999999999999 1", false, false, 0, false},
      {"-5 1", false, false, 0, false},
      {"12 2", false, false, 0, false},
      {"12", false, false, 0, false},
      {"12 1 extra", false, false, 0, false},
      {"0x10 1", false, false, 0, false},
      {"# recorded 2024", false, true, 0, false},
      {"", false, true, 0, false},
  };
  for (const Row& r : rows) {
    EdgeLogEntry e;
    bool comment = false;
    EXPECT_EQ(EdgeLogReader::parse(r.line, e, comment), r.good) << r.line;
    EXPECT_EQ(comment, r.comment) << r.line;
    if (r.good) {
      EXPECT_EQ(e.interval, r.interval);
      EXPECT_EQ(e.level, r.level);
    }
  }
}

TEST(EdgeLogReader, SkipsAndCountsMalformedLinesIncludingHugeOnes) {
  const std::string path = tempPath("malformed.txt");
  std::string text = "# header\n100 1\nabc 1\n\n-5 0\n200 0\n";
  text += std::string(300000, '7') + " 1\n";  // one line longer than any block
  text += "300 1\n" + std::string(200, 'x') + "\n400 0";  // last line without newline
  // (the case that once read the last line from a stale position)
  writeFile(path, text);
  std::uint64_t malformed = 0;
  const auto e = readAll(path, &malformed);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].interval, 100u);
  EXPECT_EQ(e[1].interval, 200u);
  EXPECT_EQ(e[2].interval, 300u);
  EXPECT_EQ(e[3].interval, 400u);
  EXPECT_FALSE(e[3].level);
  EXPECT_EQ(malformed, 4u);
}

TEST(EdgeLogReader, MissingFileNamesFileAndReason) {
  EdgeLogReader r;
  std::string error;
  EXPECT_FALSE(r.open("/nonexistent/edges.txt", error));
  EXPECT_EQ(error, "/nonexistent/edges.txt: No such file or directory");
  EdgeLogEntry e;
  EXPECT_FALSE(r.next(e));
}

TEST(EdgeLogReader, AbsentFileBehindAPortIsNothingAttached) {
  const auto before = platformNotices().size();
  auto in = test::inputFor(3, "edges:/nonexistent/edges.txt");
  EXPECT_EQ(in->describe(), "edges:/nonexistent/edges.txt (cannot be read)");
  EXPECT_FALSE(in->isFileInput());
  const auto notes = platformNotices();
  ASSERT_EQ(notes.size(), before + 1);
  EXPECT_EQ(notes.back(), "COM3: edges:/nonexistent/edges.txt: No such file or directory");
}

TEST(PlatformNotice, HeldWhileOnScreenThenPrintedOnce) {
  holdNotices();
  ::testing::internal::CaptureStderr();
  auto in = test::inputFor(4, "edges:/nonexistent/held.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the screen would wipe it";
  EXPECT_EQ(platformNotices().back(), "COM4: edges:/nonexistent/held.txt: No such file or directory");
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  printHeldNotices(out);
  printHeldNotices(out);  // the exit path may come by twice
  std::fclose(out);
  EXPECT_EQ(std::string(buf, len), "COM4: edges:/nonexistent/held.txt: No such file or directory\n");
  std::free(buf);
  ::testing::internal::CaptureStderr();
  platformNotice("after the terminal is back");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "after the terminal is back\n");
}

// Runs one fast-pace replay of `log` on COM2 and returns the samples stored
// and the virtual time at the end.
struct ReplayRun {
  std::vector<EdgeSample> words;
  std::uint64_t endCounts = 0;
  std::uint64_t malformed = 0;
};

ReplayRun fastReplayIn(const std::string& log, const char* record) {
  CaptureSettings s = test::slicerSettings("DCD", "COM2", nullptr);
  s.pace = Pace::fast;
  s.portInputs[1] = "edges:" + log;
  if (record != nullptr) s.edgeLogPath = record;
  configurePlatformClock(s);
  ioSpace().uart(2).modemInputs(kMsrInputs, 0, 0);
  edgeRing().setLastStatus(0);
  test::AttachedInput input(2, makePortInput(2, s));
  test::SlicerInUse slicer(s);
  ReplayRun run;
  EdgeRing& ring = edgeRing();
  std::uint32_t r = ring.edgesSoFar();
  for (int guard = 0; guard < 1000000 && !inputFinished(); ++guard) {
    waitForActivity(-1, 1);  // what a main loop's keyAvailable does
    while (!ring.empty(r)) run.words.push_back(ring.take(r));
  }
  run.endCounts = platformClock().counts();
  closeEdgeRecording();
  return run;
}

ReplayRun fastReplay(const std::string& log, const char* record = nullptr) {
  ReplayRun run = fastReplayIn(log, record);
  configurePlatformClock(test::noDeviceSettings());  // back to real pace for the other tests
  return run;
}

// Alternating levels, intervals of a data stream and a few long gaps.
std::string sampleLog(int edges) {
  std::string text = "# test stream\n";
  unsigned seed = 12345;
  for (int i = 0; i < edges; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned interval = (i % 97 == 0) ? 900000 + seed % 100000 : 1335 * (1 + (seed >> 16) % 4);
    text += std::to_string(interval) + " " + ((i % 2 == 0) ? "1" : "0") + "\n";
    if (i == 10) text += "bad line\n-1 1\n";
  }
  return text;
}

TEST(FastPace, SameInputSameSamplesEveryRunAndRecordingReplaysAlike) {
  const std::string log = tempPath("stream.txt"), rec = tempPath("recorded.txt");
  writeFile(log, sampleLog(3000));
  const ReplayRun a = fastReplay(log, rec.c_str());
  const ReplayRun b = fastReplay(log);
  ASSERT_EQ(a.words.size(), 3000u);
  // The first interval runs from whatever the ring held before; within one
  // process that is the previous run's last edge.
  EXPECT_EQ(std::vector<EdgeSample>(a.words.begin() + 1, a.words.end()),
            std::vector<EdgeSample>(b.words.begin() + 1, b.words.end()));
  EXPECT_EQ(a.endCounts, b.endCounts);

  const auto entries = readAll(log);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    total += entries[i].interval;
    EXPECT_EQ(edgeLevel(a.words[i]), entries[i].level) << i;
    if (i > 0) {
      EXPECT_EQ(edgeInterval(a.words[i]), entries[i].interval) << i;
    }
  }
  EXPECT_EQ(a.endCounts, total) << "virtual time is the input's own";

  // The recording is the input again, line for line, and replays alike.
  const auto recorded = readAll(rec);
  ASSERT_EQ(recorded.size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(recorded[i].interval, entries[i].interval) << i;
    EXPECT_EQ(recorded[i].level, entries[i].level) << i;
  }
  const ReplayRun c = fastReplay(rec);
  EXPECT_EQ(std::vector<EdgeSample>(c.words.begin() + 1, c.words.end()),
            std::vector<EdgeSample>(a.words.begin() + 1, a.words.end()));
}

// Two hours of a quiet site between two stretches of data: longer than an
// interval holds, and longer than the edgeTime's wrap of about an hour.
TEST(FastPace, TwoHourQuietGapRecordsAndReplaysAlike) {
  constexpr std::uint64_t kGap = 2ull * 3600 * 1193182 + 12345;
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* mem = open_memstream(&buf, &len);
  std::uint64_t total = 0;
  bool level = false;
  auto edge = [&](std::uint64_t interval) {
    writeEdgeLine(mem, interval, !level, level);
    level = !level;
    total += interval;
  };
  for (int i = 0; i < 40; ++i) edge(1335 * (1 + i % 3));
  edge(kGap);
  for (int i = 0; i < 40; ++i) edge(1335 * (1 + i % 2));
  std::fclose(mem);
  const std::string log = tempPath("gap.txt"), rec = tempPath("gap-recorded.txt");
  writeFile(log, std::string(buf, len));
  std::free(buf);

  std::uint64_t malformed = 1;
  const auto lines = readAll(log, &malformed);
  EXPECT_EQ(malformed, 0u);
  EXPECT_EQ(lines.size(), 81u + kGap / kMaxLogInterval) << "the gap takes several lines";

  const ReplayRun a = fastReplay(log, rec.c_str());
  EXPECT_EQ(a.words.size(), 81u) << "the gap's extra lines move no pin";
  EXPECT_EQ(a.endCounts, total);
  // What the ring stored across the gap: the edgeTime difference, wrapped
  // and cut to 31 bits, as a live capture stores it.
  EXPECT_EQ(edgeInterval(a.words[40]), static_cast<std::uint32_t>(kGap) & kEdgeIntervalMask);

  const auto recorded = readAll(rec, &malformed);
  EXPECT_EQ(malformed, 0u);
  std::uint64_t recordedTotal = 0;
  for (const EdgeLogEntry& e : recorded) recordedTotal += e.interval;
  EXPECT_EQ(recordedTotal, total);
  const ReplayRun b = fastReplay(rec);
  EXPECT_EQ(b.endCounts, total);
  EXPECT_EQ(std::vector<EdgeSample>(b.words.begin() + 1, b.words.end()),
            std::vector<EdgeSample>(a.words.begin() + 1, a.words.end()));
}

TEST(FastPace, RecordingOntoThePlayedLogLeavesItWhole) {
  const std::string log = tempPath("played.txt");
  const std::string text = sampleLog(200);
  writeFile(log, text);
  const ReplayRun a = fastReplay(log, log.c_str());
  EXPECT_EQ(a.words.size(), 200u);
  std::ifstream in(log, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  const auto notes = platformNotices();
  EXPECT_NE(std::find(notes.begin(), notes.end(),
                      "TRACKEDGELOG: " + log + ": is being played back; not recording"),
            notes.end());
}

TEST(FastPace, CalendarStartsAtStartTimeAndFollowsInput) {
  const std::string log = tempPath("calendar.txt");
  writeFile(log, "1193182 1\n" + std::to_string(1193182 * 9) + " 0\n");
  {
    CaptureSettings s = test::noDeviceSettings();
    s.startSeconds = 1700000000;
    s.pace = Pace::fast;
    s.portInputs[1] = "edges:" + log;
    configurePlatformClock(s);
    EXPECT_EQ(platformClock().pace(), Pace::fast);
    EXPECT_EQ(platformClock().calendarSeconds(), 1700000000);
    platformClock().advanceTo(1193182 * 10);
    EXPECT_EQ(platformClock().calendarSeconds(), 1700000010);
    EXPECT_EQ(platformClock().milliseconds(), 10000u);
    platformClock().advanceTo(5);  // never back
    EXPECT_EQ(platformClock().milliseconds(), 10000u);
  }
  {
    CaptureSettings s = test::noDeviceSettings();
    s.pace = Pace::fast;
    configurePlatformClock(s);
    EXPECT_EQ(platformClock().pace(), Pace::real) << "fast pace needs a file input";
  }
  configurePlatformClock(test::noDeviceSettings());
}

// At real pace the main loop's wait plays the log: no edge before its time,
// each with the log's own interval whatever the wake-up's jitter, and the
// end of the file is a receiver gone quiet, not the end of the run.
TEST(RealPace, WaitPlaysEachEdgeAtItsTimeWithItsOwnIntervalAndTheEndIsQuiet) {
  constexpr std::uint64_t kGap = kTimerCountsPerSecond / 50;  // 20 ms
  constexpr std::uint32_t kEdges = 6;
  const std::string log = tempPath("paced.txt");
  std::string text;
  for (std::uint32_t i = 0; i < kEdges; ++i) text += std::to_string(kGap) + (i % 2 ? " 0\n" : " 1\n");
  writeFile(log, text);
  test::ClockReloadedAtEnd clock;
  CaptureSettings settings = test::slicerSettings(nullptr, "COM2", nullptr);
  settings.portInputs[1] = "edges:" + log;
  configurePlatformClock(settings);
  test::AttachedInput input(2, makePortInput(2, settings));
  EdgeRing& ring = edgeRing();
  std::uint32_t r = ring.edgesSoFar();
  ioSpace().uart(2).modemInputs(kMsrInputs, 0, 0);
  const std::uint64_t before = platformClock().counts();  // the log starts no earlier
  test::SlicerInUse slicer(settings);
  std::vector<EdgeSample> words;
  for (int guard = 0; guard < 2000 && words.size() < kEdges; ++guard) {
    waitForActivity(-1, kWaitUntilDue);
    while (!ring.empty(r)) words.push_back(ring.take(r));
    const std::uint64_t due = (platformClock().counts() - before) / kGap;
    ASSERT_LE(words.size(), due) << "an edge came before its time";
  }
  ASSERT_EQ(words.size(), kEdges);
  for (std::uint32_t i = 1; i < kEdges; ++i) {
    EXPECT_EQ(edgeInterval(words[i]), kGap) << i;
    EXPECT_EQ(edgeLevel(words[i]), i % 2 == 0) << i;
  }
  // The end wakes the loop once, to say so on screen; no edge comes after it.
  waitForActivity(-1, 0);
  EXPECT_TRUE(ring.empty(r));
  EXPECT_NE(endedInput().find("paced.txt"), std::string::npos) << endedInput();
  clearEndedInput();
  EXPECT_FALSE(inputFinished());
  EXPECT_EQ(pumpInputs(10), 0u);
}

}  // namespace
}  // namespace ltr
