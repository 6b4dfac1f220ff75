// Runs a piece of start-up code in a child process, as the program would run
// it, and returns its exit code with what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/console_settings.h"
#include "tests/support/child.h"

namespace ltr::testing {

struct ChildResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Exit code 0 when body returns.
inline ChildResult runChild(const std::function<void()>& body) {
  const std::string base = "/tmp/ltr_child_" + std::to_string(::getpid()) + "_";
  const std::string outPath = base + "out", errPath = base + "err";
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr))
      ::_exit(120);
    // No keyboard for the waits: the child must never block on the test's terminal.
    ::setenv("TRACKCONSOLE", "none", 1);
    configureConsole({false, ""});
    body();
    std::fflush(stdout);
    std::exit(0);
  }
  ChildResult r;
  r.exitCode = waitChild(pid);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

}  // namespace ltr::testing
