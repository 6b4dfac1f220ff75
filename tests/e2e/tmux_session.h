// A program in a real terminal: a tmux server of the test's own with one
// 80-column session, typed into and read back; the server goes with it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace ltr::testing {

class TmuxSession {
 public:
  TmuxSession(std::string socket, std::string session) : socket_(std::move(socket)), session_(std::move(session)) {}
  ~TmuxSession() { run({"kill-server"}); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  Outcome run(std::vector<std::string> args) const {
    Command c;
    c.argv = {"tmux", "-L", socket_};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.inheritEnv = true;
    c.limit = std::chrono::seconds(10);
    return ltr::testing::run(c);
  }
  // `command` in a session of 80 columns and `rows` rows.
  bool start(const std::string& command, int rows = 43) const {
    return run({"new-session", "-d", "-s", session_, "-x", "80", "-y", std::to_string(rows), command}).exitCode == 0;
  }
  // Literal text, then keys by their tmux names.
  void type(const std::string& text) const { run({"send-keys", "-t", session_, "-l", text}); }
  void key(const std::string& name) const { run({"send-keys", "-t", session_, name}); }
  std::string pane() const { return run({"capture-pane", "-p", "-t", session_}).out; }

 private:
  std::string socket_;
  std::string session_;
};

// Row n (from 1) of a captured pane; empty past its end.
inline std::string paneRow(const std::string& pane, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) {
    at = pane.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return pane.substr(at, pane.find('\n', at) - at);
}

}  // namespace ltr::testing
