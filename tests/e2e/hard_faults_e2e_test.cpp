// The quorvex binary against inputs that never end or never come, outputs
// that cannot be written and settings out of range: a signal always ends
// it through the normal shutdown, and every failure is said and counted in
// the exit code.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::readFile;
using namespace std::chrono_literals;

const std::string kQuorvex = LTR_BINARY_DIR "/quorvex";

std::string sample(const std::string& name) { return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name; }

class HardRun : public ::testing::Test {
 protected:
  // quorvex in the test's folder, headless; `env` added to a bare environment.
  Command quorvex(const std::vector<std::string>& env, const std::string& stdinFrom = "") const {
    Command c;
    if (stdinFrom.empty()) {
      c.argv = {kQuorvex};
    } else {
      c = ltr::testing::shell("exec '" + kQuorvex + "' < '" + stdinFrom + "'");
    }
    c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none"};
    c.env.insert(c.env.end(), env.begin(), env.end());
    c.cwd = dir_.path();
    c.limit = 15s;
    return c;
  }
  std::string fifo(const char* name) const {
    const std::string p = (dir_ / name).string();
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
    return p;
  }

  ltr::testing::TempDir dir_{"hard-e2e"};
};

// Each input keeps a read waiting (or reading) without end; SIGTERM ends the
// run at once with 128 + 15, never with the "no data" message.
TEST_F(HardRun, TerminationSignalEndsEveryBlockedRead) {
  const std::string silentFifo = fifo("silent");    // no writer ever
  const std::string stalledPipe = fifo("stalled");  // a writer that never writes
  const int writer = ::open(stalledPipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::string stdinFrom;
    const char* notice;  // said on stderr before the signal, or nullptr
  } cases[] = {
      {"edge log without line ends", {"TRACKPACE=fast", "TRACKCOM1=edges:/dev/zero"}, "", nullptr},
      {"edge log on a FIFO nobody writes",
       {"TRACKPACE=fast", "TRACKCOM1=edges:" + silentFifo},
       "",
       "waiting for a program to write to it"},
      {"raw audio from a stalled writer, fast", {"TRACKPACE=fast", "TRACKCOM1=audio:-"}, stalledPipe, nullptr},
      {"raw audio from a stalled writer, real", {"TRACKCOM1=audio:-"}, stalledPipe, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ltr::testing::Process p(quorvex(c.env, c.stdinFrom));
    ASSERT_TRUE(ltr::testing::pollUntil(
        [&] { return p.outSoFar().find("If program just sits here") != std::string::npos; }, 10s));
    if (c.notice) {
      EXPECT_TRUE(ltr::testing::pollUntil([&] { return p.errSoFar().find(c.notice) != std::string::npos; }, 5s))
          << p.errSoFar();
    }
    p.signal(SIGTERM);
    const auto sent = std::chrono::steady_clock::now();
    const Outcome o = p.wait();
    EXPECT_FALSE(o.timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 3s);
    EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.out << o.err;
    EXPECT_EQ(o.out.find("HEY"), std::string::npos);
  }
  ::close(writer);
}

// A FIFO edge log plays what its writer sends and ends with it.
TEST_F(HardRun, EdgeLogOnAFifoPlaysItsWriter) {
  const std::string path = fifo("edges");
  ltr::testing::Process p(quorvex({"TRACKPACE=fast", "TRACKSTARTTIME=1100000000", "TRACKCOM1=edges:" + path}));
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return p.errSoFar().find("waiting for a program") != std::string::npos; }, 10s));
  ltr::testing::writeFile(path, readFile(sample("regular.edges")));
  const Outcome o = p.wait();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readFile(dir_ / "quorvex.txt"), readFile(sample("expected/regular.quorvex.txt")));
}

// Output that cannot be written is said as "FILE: reason" once the terminal
// is back, once only, on the bottom row while the run goes on where the
// screen still shows it, and the exit code is not 0.
TEST_F(HardRun, WriteFailuresAreSaidOnceAndFailTheRun) {
  ASSERT_EQ(::symlink("/dev/full", (dir_ / "full.txt").c_str()), 0);
  const std::string edges = "TRACKCOM1=edges:" + sample("regular.edges");
  const std::string audio = "TRACKCOM1=audio:" + std::string(LTR_SOURCE_DIR) + "/samples/audio/regular.flac";
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool logToFullDisk;
    std::string said;
    bool onScreen;  // on the dump's bottom row
  } cases[] = {
      {"edge recording", {edges, "TRACKEDGELOG=/dev/full", "TRACKSCREENDUMP=screen.txt"}, false,
       "/dev/full: No space left on device", true},
      {"slicer trace", {audio, "TRACKSLICERTRACE=/dev/full", "TRACKSCREENDUMP=screen.txt"}, false,
       "/dev/full: No space left on device", true},
      {"screen dump on a full disk", {edges, "TRACKSCREENDUMP=full.txt"}, false, "full.txt: No space left on device",
       false},
      {"screen dump in a missing folder", {edges, "TRACKSCREENDUMP=nowhere/screen.txt"}, false,
       "nowhere/screen.txt: No such file or directory", false},
      {"the log", {edges, "TRACKSCREENDUMP=screen.txt"}, true, "quorvex.txt: No space left on device", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "quorvex.txt");
    fs::remove(dir_ / "screen.txt");
    if (c.logToFullDisk) {
      ASSERT_EQ(::symlink("/dev/full", (dir_ / "quorvex.txt").c_str()), 0);
    }
    std::vector<std::string> env = {"TRACKPACE=fast", "TRACKSTARTTIME=1100000000"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const Outcome o = ltr::testing::run(quorvex(env));
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.exitCode, -1);
    const std::size_t at = o.err.find(c.said + "\n");
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(c.said, at + 1), std::string::npos) << "said twice: " << o.err;
    if (c.onScreen) {
      const std::string screen = readFile(dir_ / "screen.txt");
      EXPECT_NE(screen.find(c.said), std::string::npos) << screen;
    }
  }
}

// A second monitor in the folder of a running one leaves its log alone:
// no backup, no lines of its own in it, and it names the holder.
TEST_F(HardRun, SecondMonitorOnOneLogIsRefused) {
  // The first one plays a recording through a FIFO whose writer stays open,
  // so it is still running, its log partly written, when the second starts.
  const std::string path = fifo("edges");
  ltr::testing::Process first(
      quorvex({"TRACKPACE=fast", "TRACKSTARTTIME=1100000000", "TRACKCOM1=edges:" + path}));
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return first.errSoFar().find("waiting for a program") != std::string::npos; }, 10s));
  const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string edges = readFile(sample("regular.edges"));
  ASSERT_EQ(::write(writer, edges.data(), edges.size()), static_cast<ssize_t>(edges.size()));
  ASSERT_TRUE(ltr::testing::pollUntil([&] { std::error_code ec;
    return fs::file_size(dir_ / "quorvex.txt", ec) > 0 && !ec;
  }, 10s));

  const Outcome second =
      ltr::testing::run(quorvex({"TRACKPACE=fast", "TRACKCOM1=edges:" + sample("regular.edges")}));
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_NE(second.err.find("quorvex.txt: in use by process " + std::to_string(first.pid())), std::string::npos)
      << second.err;
  EXPECT_FALSE(fs::exists(dir_ / "quorvex.bak"));

  ::close(writer);
  const Outcome o = first.wait();
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(readFile(dir_ / "quorvex.txt"), readFile(sample("expected/regular.quorvex.txt")));
}

// An output named twice is written once: the later name is refused with a
// notice, and what the earlier one writes is whole.
TEST_F(HardRun, OutputNamedTwiceIsWrittenOnce) {
  struct Case {
    std::vector<std::string> env;
    const char* notice;
    const char* file;
    const char* startsWith;  // what the file holds, from the one writer that kept it
  } cases[] = {
      {{"TRACKSCREENDUMP=quorvex.txt"}, "TRACKSCREENDUMP: quorvex.txt: also written as the monitor's log; not written",
       "quorvex.txt", "========================\n"},
      {{"TRACKEDGELOG=./quorvex.txt"}, "TRACKEDGELOG: ./quorvex.txt: also written as the monitor's log; not written",
       "quorvex.txt", "========================\n"},
      {{"TRACKEDGELOG=rec.txt", "TRACKSCREENDUMP=sub/../rec.txt"},
       "TRACKSCREENDUMP: sub/../rec.txt: also written as TRACKEDGELOG; not written", "rec.txt", "# edge log"},
  };
  fs::create_directory(dir_ / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    fs::remove(dir_ / "quorvex.txt");
    fs::remove(dir_ / "rec.txt");
    std::vector<std::string> env = {"TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
                                    "TRACKCOM1=edges:" + sample("regular.edges")};
    env.insert(env.end(), c.env.begin(), c.env.end());
    const Outcome o = ltr::testing::run(quorvex(env));
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find(c.notice), std::string::npos) << o.err;
    EXPECT_EQ(readFile(dir_ / c.file).rfind(c.startsWith, 0), 0u);
    EXPECT_EQ(readFile(dir_ / "quorvex.txt"), readFile(sample("expected/regular.quorvex.txt")));
  }
}

}  // namespace
