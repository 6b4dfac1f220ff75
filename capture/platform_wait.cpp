#include "capture/platform_wait.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "capture/input_end.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"
#include "capture/site_input.h"
#include "console/stop_request.h"

namespace ltr {

namespace {

// A file with no change of the pin would keep one pump going for ever.
constexpr std::size_t kMaxChangesPerPump = 1u << 16;

SiteInput* gSite = nullptr;
const std::uint32_t* gReaders = nullptr;
// Fast pace: the end of the last block delivered. The clock may run ahead
// of it (ticks, deadlines); the edges beyond it are not in yet.
std::uint64_t gSiteHeard = 0;

// The main loop has taken every edge of the site input's rings.
bool siteDrained() {
  if (gSite == nullptr || gReaders == nullptr) return true;
  for (std::size_t i = 0; i < gSite->channelCount(); ++i)
    if (!gSite->ring(i).empty(gReaders[i])) return false;
  return true;
}

// The site input's next block end, when it is a recording that has one.
bool siteNext(std::uint64_t& at) { return gSite != nullptr && gSite->isFileInput() && gSite->peekNext(at); }

std::uint64_t siteEdges() {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < gSite->channelCount(); ++i) n += gSite->ring(i).edgesSoFar();
  return n;
}

struct FileInput {
  PortInput* input;
  EmulatedUart* uart;
};

using InputTest = bool (PortInput::*)() const;

// Ports whose input passes `test`; at most four.
int inputsWhere(InputTest test, FileInput (&out)[4]) {
  IoSpace& io = ioSpace();
  int n = 0;
  for (int port = 1; port <= 4; ++port) {
    PortInput* in = io.input(port);
    if (in != nullptr && (in->*test)()) out[n++] = {in, &io.uart(port)};
  }
  return n;
}

// Ports whose input the virtual clock drives.
int fileInputs(FileInput (&out)[4]) { return inputsWhere(&PortInput::isFileInput, out); }

// The file input with the earliest next change, or -1.
int earliest(FileInput (&f)[4], int n, std::uint64_t& at) {
  int best = -1;
  for (int i = 0; i < n; ++i) {
    std::uint64_t t = 0;
    if (f[i].input->peekNext(t) && (best < 0 || t < at)) {
      best = i;
      at = t;
    }
  }
  return best;
}

// What the inputs played by the wait did and have next.
struct Playback {
  bool delivered = false;
  bool pending = false;
  std::uint64_t next = 0;  // counts of the next change, when pending
};

// Real pace: delivers every change whose time has come, in time order.
Playback playDue() {
  Playback p;
  FileInput f[4];
  const int n = inputsWhere(&PortInput::playedByWait, f);
  if (n == 0) return p;
  const std::uint64_t now = platformClock().counts();
  for (std::size_t k = 0; k < kMaxChangesPerPump; ++k) {
    std::uint64_t at = 0;
    const int i = earliest(f, n, at);
    if (i < 0) return p;
    if (at > now) {
      p.pending = true;
      p.next = at;
      return p;
    }
    f[i].input->deliverNext(*f[i].uart);
    p.delivered = true;
  }
  p.pending = true;  // more are due already: come back at once
  p.next = now;
  return p;
}

// A played log's changes are taken on this grid of the millisecond clock:
// each keeps its own time stamp, and the loop wakes once for the two or
// three edges that fall in one step.
constexpr std::uint64_t kPlaybackGridMs = 10;

// Milliseconds from now to the step at which the change due at `counts` is taken.
int millisecondsToPlay(std::uint64_t counts) {
  const std::uint64_t nowMs = platformClock().milliseconds();
  const std::uint64_t dueMs = (counts * 1000 + kTimerCountsPerSecond - 1) / kTimerCountsPerSecond;
  const std::uint64_t stepMs = playbackStepMs(dueMs);
  if (stepMs <= nowMs) return 0;
  return stepMs - nowMs > 60000 ? 60000 : static_cast<int>(stepMs - nowMs);
}

// The real-pace wait: one epoll set holding the capture threads' eventfd,
// the terminal and the stop request. A pass of the main loop then costs one
// epoll_wait, with no per-call scan of the terminal and no read to clear the
// eventfd (it is edge-triggered: every write reports once; its count cannot
// fill up in any real run). The stop request is level-triggered: once a
// termination signal has come, every wait ends at once.
class ActivityWaiter {
 public:
  ActivityWaiter()
      : event_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (event_ >= 0 && epoll_ >= 0) {
      epoll_event e{};
      e.events = EPOLLIN | EPOLLET;
      e.data.fd = event_;
      if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, event_, &e) != 0) closeEpoll();
    } else {
      closeEpoll();
    }
  }

  void signal() {
    const std::uint64_t one = 1;
    if (event_ >= 0) (void)!::write(event_, &one, sizeof one);
  }

  void setReader(const std::uint32_t* readIndex) { reader_ = readIndex; }
  void setDeadline(std::uint64_t counts) { deadline_ = counts; }
  std::uint64_t deadline() const { return deadline_; }

  int wait(int terminalFd, int timeoutMs) {
    if (timeoutMs == kWaitUntilDue) timeoutMs = untilDue();
    if (deadline_ != 0) timeoutMs = std::min(timeoutMs, millisecondsTo(deadline_));
    const Playback played = playDue();
    if (played.delivered) timeoutMs = 0;
    else if (played.pending) timeoutMs = std::min(timeoutMs, millisecondsToPlay(played.next));
    int bits = sleep(terminalFd, timeoutMs);
    if (played.delivered || (played.pending && playDue().delivered)) bits |= kActivityEdge;
    return bits;
  }

 private:
  int sleep(int terminalFd, int timeoutMs) {
    if (epoll_ < 0) return pollWait(terminalFd, timeoutMs);
    watch(terminal_, terminalFd, EPOLLIN);
    watch(stop_, stopRequestFd(), EPOLLIN);
    // Without a stop descriptor the record alone tells.
    if (stopRequestSignal() != 0) timeoutMs = 0;
    epoll_event ev[3];
    const int n = ::epoll_wait(epoll_, ev, 3, timeoutMs);
    int bits = stopRequestSignal() != 0 ? kActivityStop : 0;
    for (int i = 0; i < n; ++i) {
      if (ev[i].data.fd == event_) bits |= kActivityEdge;
      else if (ev[i].data.fd == stop_) bits |= kActivityStop;
      else if (ev[i].events & (EPOLLIN | EPOLLHUP)) bits |= kActivityKey;
    }
    return bits;
  }

  // A deadline already past waits a millisecond: an input that delivers in
  // blocks may not have caught up with it yet, and says so when it has.
  static int millisecondsTo(std::uint64_t counts) {
    const std::uint64_t now = platformClock().counts();
    if (counts <= now) return 1;
    const std::uint64_t ms = ((counts - now) * 1000 + kTimerCountsPerSecond - 1) / kTimerCountsPerSecond;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
  }

  // Nothing to do before the next tick unless the reader lags the ring.
  int untilDue() const {
    if (gSite != nullptr) {
      if (!siteDrained()) return 0;
    } else if (reader_ != nullptr && !edgeRing().empty(*reader_)) {
      return 0;
    }
    const std::uint64_t ms = platformClock().milliseconds();
    return static_cast<int>(kMillisecondsPerTick - ms % kMillisecondsPerTick);
  }

  // A console that closes its terminal drops it from the set by itself; a
  // new one on a different descriptor replaces it here.
  void watch(int& watched, int fd, std::uint32_t events) {
    if (fd == watched) return;
    if (watched >= 0) (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, watched, nullptr);
    watched = -1;
    if (fd < 0) return;
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0 || errno == EEXIST) watched = fd;
  }

  // Without an epoll set: poll all three, and clear the eventfd by reading it.
  int pollWait(int terminalFd, int timeoutMs) {
    pollfd p[3] = {{event_, POLLIN, 0}, {stopRequestFd(), POLLIN, 0}, {terminalFd, POLLIN, 0}};
    const nfds_t count = terminalFd >= 0 ? 3 : 2;
    if (stopRequestSignal() != 0) timeoutMs = 0;
    int bits = 0;
    if (::poll(p, count, timeoutMs) > 0) {
      if (p[0].revents & POLLIN) {
        std::uint64_t v = 0;
        (void)!::read(event_, &v, sizeof v);
        bits |= kActivityEdge;
      }
      if (count == 3 && (p[2].revents & (POLLIN | POLLHUP))) bits |= kActivityKey;
    }
    if (stopRequestSignal() != 0) bits |= kActivityStop;
    return bits;
  }

  void closeEpoll() {
    if (epoll_ >= 0) ::close(epoll_);
    epoll_ = -1;
  }

  int event_;
  int epoll_;
  int terminal_ = -1;
  int stop_ = -1;
  const std::uint32_t* reader_ = nullptr;
  std::uint64_t deadline_ = 0;
};

ActivityWaiter& activityWaiter() {
  static ActivityWaiter* w = new ActivityWaiter;  // capture threads may signal at exit
  return *w;
}

}  // namespace

std::uint64_t playbackStepMs(std::uint64_t dueMs) {
  const std::uint64_t step = (dueMs + kPlaybackGridMs - 1) / kPlaybackGridMs * kPlaybackGridMs;
  const std::uint64_t tick = (dueMs / kMillisecondsPerTick + 1) * kMillisecondsPerTick;
  if (dueMs % kMillisecondsPerTick != 0 && step >= tick) return std::max(dueMs, tick - 1);
  return step;
}

std::size_t pumpInputs(std::size_t samples) {
  PlatformClock& clock = platformClock();
  if (clock.pace() != Pace::fast || samples == 0) return 0;
  FileInput f[4];
  const int n = fileInputs(f);
  const EdgeRing& ring = edgeRing();
  std::size_t delivered = 0, stored = 0;
  while (stored < samples && delivered < kMaxChangesPerPump) {
    std::uint64_t at = 0;
    const int i = earliest(f, n, at);
    std::uint64_t siteAt = 0;
    if (siteNext(siteAt) && (i < 0 || siteAt < at)) {
      // One block a wait, and only onto drained rings: the block's edges
      // are decoded before the clock moves past them.
      if (delivered != 0 || !siteDrained()) break;
      const std::uint64_t before = siteEdges();
      clock.advanceTo(siteAt);
      gSite->deliverNext();
      gSiteHeard = siteAt;
      ++delivered;
      if (siteEdges() != before) ++stored;
      break;
    }
    if (i < 0) break;
    const std::uint32_t before = ring.edgesSoFar();
    clock.advanceTo(at);
    f[i].input->deliverNext(*f[i].uart);
    ++delivered;
    if (ring.edgesSoFar() != before) ++stored;
  }
  return delivered;
}

// Fast pace: moves virtual time to the next tick or the loop's deadline when
// the inputs' next change lies beyond it. True when it did.
static bool stepQuietTime() {
  PlatformClock& clock = platformClock();
  const std::uint64_t now = clock.counts();
  std::uint64_t stop = nextTickCounts(now);
  const std::uint64_t deadline = activityWaiter().deadline();
  if (deadline > now) stop = std::min(stop, deadline);
  FileInput f[4];
  const int n = fileInputs(f);
  std::uint64_t at = 0;
  const bool port = earliest(f, n, at) >= 0;
  std::uint64_t siteAt = 0;
  if (siteNext(siteAt) && (!port || siteAt < at)) at = siteAt;
  else if (!port) {
    // Ended: only a deadline still stands for time passing.
    if (deadline <= now) return false;
    clock.advanceTo(deadline);
    return true;
  }
  if (at <= stop) return false;
  clock.advanceTo(stop);
  return true;
}

std::uint64_t nextTickCounts(std::uint64_t counts) {
  const std::uint64_t tick = counts * 1000 / kTimerCountsPerSecond / kMillisecondsPerTick + 1;
  return (tick * kMillisecondsPerTick * kTimerCountsPerSecond + 999) / 1000;
}

void setWaitDeadline(std::uint64_t counts) { activityWaiter().setDeadline(counts); }

std::uint64_t heardUntil() {
  std::uint64_t heard = platformClock().counts();
  if (platformClock().pace() == Pace::fast) {
    std::uint64_t next = 0;
    return siteNext(next) ? std::min(heard, gSiteHeard) : heard;
  }
  IoSpace& io = ioSpace();
  for (int port = 1; port <= 4; ++port) {
    PortInput* in = io.input(port);
    if (in == nullptr) continue;
    std::uint64_t next = 0;
    if (in->playedByWait() && in->peekNext(next) && next < heard) heard = next;
    heard = in->heardUntil(heard);
  }
  if (gSite != nullptr) heard = std::min(heard, gSite->heardUntil(heard));
  return heard;
}

bool inputFinished() {
  if (platformClock().pace() != Pace::fast) return false;
  if (activityWaiter().deadline() != 0) return false;
  FileInput f[4];
  const int n = fileInputs(f);
  std::uint64_t at = 0;
  return earliest(f, n, at) < 0 && !siteNext(at);
}

void signalActivity() { activityWaiter().signal(); }

void setWaitReader(const std::uint32_t* readIndex) {
  activityWaiter().setReader(readIndex);
  gReaders = readIndex;
}

std::string endedAnyInput() {
  std::string name = endedInput();
  if (!name.empty() || gSite == nullptr || platformClock().pace() == Pace::fast || !gSite->ended()) return name;
  name = gSite->describe();
  if (const std::size_t cut = name.find(" ("); cut != std::string::npos) name.resize(cut);
  return name.rfind("iq:", 0) == 0 && name != "iq:-" ? shortInputName("iq:", name.substr(3)) : name;
}

void setWaitSiteInput(SiteInput* input) {
  gSite = input;
  gSiteHeard = 0;
}

int waitForActivity(int terminalFd, int timeoutMs) {
  if (platformClock().pace() == Pace::fast) {
    int bits = stopRequestSignal() != 0 ? kActivityStop : 0;
    if (!stepQuietTime() && pumpInputs(1) > 0) bits |= kActivityEdge;
    if (terminalFd >= 0) {
      pollfd p{terminalFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) bits |= kActivityKey;
    }
    return bits;
  }
  return activityWaiter().wait(terminalFd, timeoutMs);
}

int platformKeyWait(int terminalFd, int timeoutMs) { return waitForActivity(terminalFd, timeoutMs); }

}  // namespace ltr
