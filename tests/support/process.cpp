#include "tests/support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace ltr::testing {

namespace {

using Clock = std::chrono::steady_clock;

int memoryFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
  return fd;
}

std::string contents(int fd) {
  std::string s;
  char buf[8192];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  return s;
}

std::string keyOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> environmentOf(const Command& c) {
  std::vector<std::string> env;
  if (c.inheritEnv) {
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool overridden = false;
      for (const std::string& mine : c.env) overridden = overridden || keyOf(mine) == keyOf(entry);
      if (!overridden) env.push_back(entry);
    }
  }
  env.insert(env.end(), c.env.begin(), c.env.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (std::string& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The exact program named when argv[0] holds a '/', otherwise the first in PATH.
std::string resolve(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/bin:/bin";
  for (const std::string& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  if (const char* own = std::getenv("PATH")) path += std::string(":") + own;
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t colon = std::min(path.find(':', from), path.size());
    const std::string candidate = path.substr(from, colon - from) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = colon + 1;
  }
  return name;
}

}  // namespace

Command shell(std::string script) {
  Command c;
  c.argv = {"/bin/sh", "-c", std::move(script)};
  c.env = {"PATH=/usr/bin:/bin"};
  return c;
}

Process::Process(const Command& command) {
  std::vector<std::string> argv = command.argv, env = environmentOf(command);
  if (argv.empty()) throw std::invalid_argument("Process: empty argv");
  const std::string program = resolve(argv[0], env);
  std::vector<char*> argp = pointers(argv), envp = pointers(env);
  const std::string cwd = command.cwd.string();

  const int in = memoryFile("stdin");
  if (::write(in, command.input.data(), command.input.size()) != static_cast<ssize_t>(command.input.size()) ||
      ::lseek(in, 0, SEEK_SET) != 0)
    throw std::system_error(errno, std::generic_category(), "stdin for " + program);
  outFd_ = memoryFile("stdout");
  errFd_ = memoryFile("stderr");

  deadline_ = Clock::now() + command.limit;
  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(outFd_, 1);
    ::dup2(errFd_, 2);
    ::execve(program.c_str(), argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(in);
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
  if (!finished_) {
    signal(SIGKILL);
    reap();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  ::close(outFd_);
  ::close(errFd_);
}

void Process::signal(int signo) const {
  // Straight after the fork the child may not lead its group yet.
  if (pid_ > 0 && !finished_ && ::kill(-pid_, signo) != 0) ::kill(pid_, signo);
}

std::string Process::outSoFar() const { return contents(outFd_); }
std::string Process::errSoFar() const { return contents(errFd_); }

// True once the leader has ended (it stays a zombie, holding the group's
// id, until reap).
bool Process::waitExit(Clock::time_point until) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
      return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      ::usleep(2000);
    }
  }
}

void Process::reap() {
  // Whatever the leader left in its group goes with it.
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  finished_ = true;
}

Outcome Process::wait() {
  Outcome o;
  if (!finished_) {
    if (!waitExit(deadline_)) {
      o.timedOut = true;
      signal(SIGTERM);
      waitExit(Clock::now() + std::chrono::seconds(2));
    }
    reap();
  }
  o.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : WIFSIGNALED(status_) ? 128 + WTERMSIG(status_) : -1;
  o.out = outSoFar();
  o.err = errSoFar();
  return o;
}

Outcome run(const Command& command) {
  Process p(command);
  Outcome o = p.wait();
  if (o.timedOut) {
    std::string line;
    for (const std::string& a : command.argv) line += " " + a;
    ADD_FAILURE() << "still running after " << command.limit.count() << " ms, stopped:" << line << "\n" << o.err;
    o.exitCode = -1;
  }
  return o;
}

}  // namespace ltr::testing
