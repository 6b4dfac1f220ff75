// Running a real binary for an end-to-end test: its own process group (and
// session, so no terminal of the test's is touched), a chosen environment,
// standard input from a string, output captured, and a time limit after
// which the whole group is stopped. A Process that goes out of scope kills
// what is left of its group, so a failed assertion leaves nothing running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ltr::testing {

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH
  // KEY=value entries. Without inheritEnv they are the whole environment.
  std::vector<std::string> env;
  bool inheritEnv = false;
  std::filesystem::path cwd;  // empty: the test's own
  std::string input;          // all of standard input, then end of file
  std::chrono::milliseconds limit{20000};
};

// /bin/sh -c script, for pipelines.
Command shell(std::string script);

struct Outcome {
  int exitCode = -1;  // 128 + signal number when a signal ended it
  bool timedOut = false;
  std::string out, err;
};

class Process {
 public:
  explicit Process(const Command& command);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // Sent to the whole group.
  void signal(int signo) const;
  // What it has written so far.
  std::string outSoFar() const;
  std::string errSoFar() const;
  // Until it ends or the command's limit (counted from the start) passes;
  // then the group gets SIGTERM and, a moment later, SIGKILL.
  Outcome wait();

 private:
  bool waitExit(std::chrono::steady_clock::time_point until);
  void reap();

  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int outFd_ = -1, errFd_ = -1;
  bool finished_ = false;
  int status_ = 0;
};

// Runs to the end. Going past the limit is a test failure (reported here),
// and the outcome says timedOut with exit code -1.
Outcome run(const Command& command);

}  // namespace ltr::testing
