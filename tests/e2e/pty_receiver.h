// A receiver stand-in for the whole-binary tests: a pseudo-terminal whose
// slave the program opens as its scanner port; every byte the program sends
// is read from the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace ltr::testing {

class PtyReceiver {
 public:
  PtyReceiver() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) == 0) path_ = name;
    // Held open here, so the master never sees a hang-up between the
    // program's opening and closing of the port.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Read all the time: a full pseudo-terminal would stall the program.
    if (ok()) reader_ = std::thread([this] { readUntilStopped(); });
  }
  ~PtyReceiver() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PtyReceiver(const PtyReceiver&) = delete;
  PtyReceiver& operator=(const PtyReceiver&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }

  // Everything sent so far.
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  // Everything, once the program has ended: what is still in the
  // pseudo-terminal is read first.
  std::string receivedAtEnd() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ < 0) return received();
    readAvailable(50);
    stop_ = false;
    reader_ = std::thread([this] { readUntilStopped(); });
    return received();
  }
  // The receiver goes away: both ends closed, so the program's writes fail.
  void hangUp() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }
  // For the next run of a program on the same receiver.
  void forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.clear();
  }

 private:
  void readUntilStopped() {
    while (!stop_) readAvailable(20);
  }
  void readAvailable(int timeoutMs) {
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return;
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      bytes_.append(buf, static_cast<std::size_t>(n));
      timeoutMs = 0;
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::mutex mutex_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace ltr::testing
