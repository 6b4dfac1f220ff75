// The end-to-end harness itself: a command that hangs is stopped with all
// it started and fails the test; input, output, exit codes and the
// environment get through; a temporary folder is gone after its scope.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using namespace ltr::testing;

// Ended: no such process, or a zombie waiting for whoever adopted it.
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(Harness, HangingCommandFailsAndItsWholeGroupIsStopped) {
  // A background child that would outlive its parent, and a parent that
  // ignores SIGTERM: both must go.
  Command c = shell("trap '' TERM; sleep 30 & echo $!; sleep 30");
  c.limit = 300ms;
  Outcome o;
  EXPECT_NONFATAL_FAILURE(o = run(c), "still running after 300 ms");
  EXPECT_TRUE(o.timedOut);
  EXPECT_EQ(o.exitCode, -1);
  const pid_t child = static_cast<pid_t>(std::stol(o.out));
  EXPECT_TRUE(pollUntil([&] { return gone(child); }, std::chrono::seconds(5))) << child;
}

TEST(Harness, ProcessLeftRunningIsKilledWhenItGoesOutOfScope) {
  pid_t pid = 0;
  {
    Process p(shell("exec sleep 30"));
    pid = p.pid();
  }
  EXPECT_TRUE(pollUntil([&] { return gone(pid); }, std::chrono::seconds(5)));
}

TEST(Harness, InputOutputExitCodeAndEnvironment) {
  Command c = shell("cat; echo \"[$ONLY]\" >&2; pwd; exit 7");
  TempDir dir("harness");
  c.cwd = dir.path();
  c.env.push_back("ONLY=x y");
  c.input = "abc\n";
  const Outcome o = run(c);
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 7);
  EXPECT_EQ(o.out, "abc\n" + std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(o.err, "[x y]\n");

  // Nothing inherited unless asked for.
  ::setenv("LTR_HARNESS_PROBE", "here", 1);
  EXPECT_EQ(run(shell("echo \"[$LTR_HARNESS_PROBE]\"")).out, "[]\n");
  Command inherit = shell("echo \"[$LTR_HARNESS_PROBE]\"");
  inherit.inheritEnv = true;
  EXPECT_EQ(run(inherit).out, "[here]\n");
  ::unsetenv("LTR_HARNESS_PROBE");

  EXPECT_EQ(run(shell("kill -USR1 $$")).exitCode, 128 + SIGUSR1);
  Command missing;
  missing.argv = {"/nonexistent/program"};
  EXPECT_EQ(run(missing).exitCode, 127);
}

TEST(Harness, TempDirIsRemovedWithWhatItHolds) {
  std::filesystem::path where;
  {
    TempDir dir("harness");
    where = dir.path();
    std::filesystem::create_directories(dir / "a/b");
    dir.write("a/b/file", "bytes");
    EXPECT_EQ(dir.read("a/b/file"), "bytes");
    EXPECT_EQ(dir.read("absent"), "");
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(Harness, PollUntilStopsAtTheDeadline) {
  int calls = 0;
  EXPECT_TRUE(pollUntil([&] { return ++calls == 3; }, std::chrono::seconds(5), std::chrono::milliseconds(1)));
  EXPECT_EQ(calls, 3);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(pollUntil([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
}

}  // namespace
