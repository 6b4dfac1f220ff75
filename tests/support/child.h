// Waiting for a forked child with a deadline: a child that hangs is killed
// and fails the test, instead of stalling the suite.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "tests/support/poll.h"

namespace ltr::testing {

// The exit code, 128 + the signal that ended it, or -1 (and a test
// failure) when it was still running at the deadline.
inline int waitChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  int status = 0;
  if (!pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "child " << pid << " still running after " << limit.count() << " ms, killed";
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace ltr::testing
