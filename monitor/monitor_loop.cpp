#include "monitor/monitor_loop.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "capture/edge_ring.h"
#include "capture/platform_notice.h"
#include "config/backup.h"
#include "config/file_lock.h"
#include "console/console.h"
#include "console/plain_text.h"
#include "console/write_failure.h"
#include "decode/decoder.h"

namespace ltr {

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyEsc = 27;
// The line rate the message names, 297.62 bit/s, shown as a whole number.
constexpr double kLineRate = 297.62;

std::int64_t calendarOf(void* context) { return static_cast<MonitorPlatform*>(context)->calendarSeconds(); }

bool isRegularFile(const char* name) {
  struct stat st {};
  return ::lstat(name, &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolutePath(const char* name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(name, ec);
  return ec ? std::string(name) : p.lexically_normal().string();
}

}  // namespace

MonitorLoop::MonitorLoop(MonitorPlatform& platform, Decoder& decoder, DisplayColors colors, int screenRows)
    : platform_(platform), lanes_(ownLanes_), colors_(colors), display_(colors, screenRows), screenRows_(screenRows) {
  ownLanes_.add(platform.ring(), decoder);
  display_.setCalendar(&calendarOf, &platform_);
}

MonitorLoop::MonitorLoop(MonitorPlatform& platform, DecoderLanes& lanes, DisplayColors colors, int screenRows)
    : platform_(platform), lanes_(lanes), colors_(colors), display_(colors, screenRows), screenRows_(screenRows) {
  display_.setCalendar(&calendarOf, &platform_);
}

std::uint32_t MonitorLoop::edgesSoFar() const {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < lanes_.size(); ++i) n += lanes_.ring(i).edgesSoFar();
  return n;
}

// Another monitor in the same folder writes this log: neither its lines
// nor its backup may be touched.
bool MonitorLoop::refuseLogInUse(const char* name, pid_t holder) {
  restoreVideoMode();
  std::fprintf(stderr, "%s: in use by process %ld (another monitor writes it); not started\n", name,
               static_cast<long>(holder));
  return false;
}

bool MonitorLoop::openLog(const char* name) {
  if (const pid_t holder = lockHolder(name); holder != 0) return refuseLogInUse(name, holder);
  // The last run's log is kept, one generation, as the site files are.
  logBackedUp_ = isRegularFile(name);
  if (logBackedUp_) makeBackup(name);
  logFile_ = std::fopen(name, "w");
  if (logFile_ == nullptr) {
    const int err = errno;
    restoreVideoMode();
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(err));
    return false;
  }
  if (pid_t holder = 0; !lockForWriting(::fileno(logFile_), holder)) {
    std::fclose(logFile_);
    logFile_ = nullptr;
    return refuseLogInUse(name, holder);
  }
  std::setvbuf(logFile_, logBuffer_, _IOFBF, sizeof logBuffer_);
  display_.setLog(logFile_);
  logName_ = name;
  logPath_ = absolutePath(name);
  return true;
}

void MonitorLoop::monitorShutdownHook() {
  if (logFile_ != nullptr) {
    display_.setLog(nullptr);
    // The writes go unchecked as they are made; the log is the user's
    // record, so one that was not all written is said at the end.
    const bool hadError = std::ferror(logFile_) != 0;
    int err = 0;
    if (std::fflush(logFile_) != 0)
      err = errno;
    else if (hadError)
      err = EIO;
    if (std::fclose(logFile_) != 0 && err == 0) err = errno;
    if (err != 0) noteWriteFailure(logName_, err);
    logFile_ = nullptr;
  }
  setTextPosition(23, 1);
  outText("\n");
}

bool MonitorLoop::waitForData() {
  // The input may end before three edges in fast pace; that is no data too.
  while (!keyAvailable() && edgesSoFar() < 3 && !platform_.inputEnded()) {
    if ((stopSignal_ = platform_.stopSignal()) != 0) return false;
  }
  // An input cut short by a signal ended for that reason, not for want of data.
  if ((stopSignal_ = platform_.stopSignal()) != 0) return false;
  return edgesSoFar() >= 3;
}

void MonitorLoop::drawStartScreen() {
  display_.initRows();
  clearScreen();
  setTextColor(colors_.quiet & 0x1F);
  setTextPosition(1, 1);
  outText("Quorvex  10-Nov-2004  Beta Version");
  setTextPosition(4, 61);
  outText("Exit: Space or Esc ");
  setTextColor(colors_.normal & 0x1F);
  display_.rows.activeRows = 0;
}

MonitorExit MonitorLoop::run(const char* logName) {
  if (!openLog(logName)) return MonitorExit::logFailed;
  clearScreen();
  tick_ = lastTick_ = currentTick();
  restoreVideoMode();
  std::printf("Quorvex %d\r\nIf program just sits here press any key to exit...\r\n"
              "and check settings / read vostrel/malverin docs\n",
              static_cast<int>(kLineRate));
  std::fflush(stdout);
  const bool data = waitForData();
  restoreVideoMode();  // the wait may have brought the screen back
  if (!data) {
    if (stopSignal_ != 0) return MonitorExit::signalled;
    std::printf("HEY - no data seems to be coming in over your interface.\n\n");
    std::fflush(stdout);
    return MonitorExit::noData;
  }
  std::printf("Interface seems to work properly...\n\n");
  std::fflush(stdout);
  drawStartScreen();
  platform_.setReader(lanes_.readIndexes());
  MonitorExit how = MonitorExit::quit;
  looping_ = true;
  startMs_ = lastMs_ = platform_.milliseconds();
  // Those of the start-up are said again once the terminal is back.
  noticesShown_ = platformNoticeCount();
  while (!exitRequested_) {
    turn();
    if ((stopSignal_ = platform_.stopSignal()) != 0) {
      how = MonitorExit::signalled;
      break;
    }
    if (lanes_.empty() && platform_.inputEnded()) break;
  }
  platform_.setReader(nullptr);
  platform_.setWakeAt(0);
  return how;
}

// Nothing more will come: the rows and the summary stay as the recording
// left them, and the bottom row says why and how to leave.
void MonitorLoop::holdIfInputEnded() {
  // The last frame may still be waiting for the line to have been still long enough.
  if (heldAtEnd_ || wakeAt_ != 0) return;
  const std::string name = platform_.endedInput();
  if (name.empty()) return;
  heldAtEnd_ = true;
  char line[80];
  std::snprintf(line, sizeof line, "%-79.79s", (name + ": end of input.  Space or Esc to leave").c_str());
  setTextPosition(screenRows_, 1);
  setTextColor(colors_.active & 0x1F);
  outText(line);
  setTextColor(colors_.normal & 0x1F);
}

// The newest output that could not be written, on the bottom row.
void MonitorLoop::showWriteFailure() {
  const unsigned count = writeFailureCount();
  if (count == writeFailuresShown_) return;
  writeFailuresShown_ = count;
  const std::vector<std::string> all = writeFailures();
  if (all.empty()) return;
  char line[80];
  std::snprintf(line, sizeof line, "%-79.79s", all.back().c_str());
  setTextPosition(screenRows_, 1);
  setTextColor(colors_.active & 0x1F);
  outText(line);
  setTextColor(colors_.normal & 0x1F);
}

// A notice of the inputs or outputs (a broker lost or back), as it comes.
void MonitorLoop::showNotice() {
  const unsigned count = platformNoticeCount();
  if (count == noticesShown_) return;
  noticesShown_ = count;
  const std::string newest = newestPlatformNotice();
  if (newest.empty()) return;
  char line[80];
  std::snprintf(line, sizeof line, "%-79.79s", escapeControls(newest).c_str());
  setTextPosition(screenRows_, 1);
  setTextColor(colors_.active & 0x1F);
  outText(line);
  setTextColor(colors_.normal & 0x1F);
}

void MonitorLoop::printFarewell(std::FILE* out) const {
  if (!looping_) return;
  const std::uint32_t seconds = (lastMs_ - startMs_) / 1000;
  const BurstTally& t = display_.tally;
  std::fprintf(out,
               "Ran %u:%02u:%02u. Bursts decoded (rejected) by protocol:\n"
               "  Regular LTR %llu (%llu), Multi-Net %llu (%llu), Passport %llu (%llu)\n",
               seconds / 3600, seconds / 60 % 60, seconds % 60, static_cast<unsigned long long>(t.decoded[0]),
               static_cast<unsigned long long>(t.rejected[0]), static_cast<unsigned long long>(t.decoded[1]),
               static_cast<unsigned long long>(t.rejected[1]), static_cast<unsigned long long>(t.decoded[2]),
               static_cast<unsigned long long>(t.rejected[2]));
  std::fprintf(out, "Log written to %s\n", logPath_.c_str());
  if (logBackedUp_) std::fprintf(out, "The previous log is now %s\n", backupName(logPath_).c_str());
  std::fflush(out);
}

void MonitorLoop::handleKey() {
  const int key = readKey();
  if (key < 0) return;
  if (key == kKeySpace || key == kKeyEsc) {
    exitRequested_ = true;
    return;
  }
  lanes_.huntAfresh();
  lanes_.discardPending();
}

void MonitorLoop::turn() {
  if (keyAvailable()) handleKey();
  showWriteFailure();
  showNotice();
  lastMs_ = platform_.milliseconds();
  if (heldAtEnd_) return;
  tick_ = currentTick();
  if (tick_ != lastTick_) runTicks();
  if (!lanes_.drainOne()) {
    settleStillLine();
    holdIfInputEnded();
  }
}

// Every tick the clock passed, also those no turn landed in (a slow turn):
// beyond a few summaries' worth the rows and the box are as they would be.
void MonitorLoop::runTicks() {
  constexpr std::uint32_t kMostTicks = 8 * kTicksPerSummary;
  std::uint32_t t = tick_ - lastTick_ > kMostTicks ? tick_ - kMostTicks : lastTick_ + 1;
  for (;; ++t) {
    if (t % kTicksPerSummary == 6) runSummary();
    ageRows();
    if (t == tick_) break;
  }
  lastTick_ = tick_;
}

void MonitorLoop::settleStillLine() {
  const std::uint64_t wake = lanes_.settle(platform_.heardUntil());
  if (wake == wakeAt_) return;
  wakeAt_ = wake;
  platform_.setWakeAt(wake);
}

void MonitorLoop::ageRows() {
  RowTable& r = display_.rows;
  r.activeRows = 0;
  for (int s = 0; s < RowTable::kSlots; ++s) {
    if (r.rowAge[s] == 0) continue;
    ++r.activeRows;
    if (--r.rowAge[s] != 0) continue;
    if (r.rowShown[s] != RowTable::kShownNothing) display_.writeRow(s, "", colors_.normal);
    r.rowShown[s] = RowTable::kShownNothing;
    r.rowRid[s] = -1;
    r.rowFreq[s] = 0.0;
  }
}

}  // namespace ltr
