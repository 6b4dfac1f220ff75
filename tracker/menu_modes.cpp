// The main menu's sub-menus: volume and squelch, slicer settings, display
// options, the quit prompt and the threshold entry.
#include <cstdio>

#include "capture/interrupt_capture.h"
#include "config/run_options.h"
#include "config/settings_owner.h"
#include "console/console.h"
#include "scanner/scanner.h"
#include "tracker/menu_line.h"
#include "tracker/menu_site.h"
#include "tracker/menus.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr std::uint8_t kPinCts = 0x10, kPinDsr = 0x20, kPinDcd = 0x80;
constexpr int kThresholdColumn = 33;

const char* pinName(std::uint8_t mask) {
  if (mask == kPinCts) return "CTS";
  if (mask == kPinDsr) return "DSR";
  return "DCD";
}

std::uint8_t nextPin(std::uint8_t mask) {
  switch (mask) {
    case kPinCts: return kPinDsr;
    case kPinDsr: return kPinDcd;
    case kPinDcd: return kPinCts;
    default: return mask;
  }
}

}  // namespace

void TrackerMenus::showVolumeLine() const {
  char line[160];
  const Scanner* sc = context_.scanner;
  std::snprintf(line, sizeof line,
                "%c=Volume (%d), %c=Squelch (%d), +=Increment, -=Decrement, <esc>,Q=MainMenu%40s",
                squelchSelected_ ? 'v' : 'V', sc != nullptr ? static_cast<int>(sc->volume) : 0,
                squelchSelected_ ? 'S' : 's', sc != nullptr ? static_cast<int>(sc->squelch) : 0, "");
  writeMenuLine(kMenuRow, colors().quietColor, line);
}

void TrackerMenus::stepVolume(int delta) {
  Scanner* sc = context_.scanner;
  if (sc == nullptr) return;
  std::int32_t& level = squelchSelected_ ? sc->squelch : sc->volume;
  if (delta > 0) level = level > 250 ? 255 : level + 5;
  else level = level < 5 ? 0 : level - 5;
  if (squelchSelected_) sc->changeSquelch(level);
  else sc->changeVolume(level);
}

void TrackerMenus::volumeKey(int code) {
  switch (code) {
    case 'V': case 'v': squelchSelected_ = false; break;
    case 'S': case 's': squelchSelected_ = true; break;
    case '+': stepVolume(+5); break;
    case '-': stepVolume(-5); break;
    case kKeyEscape: case 'Q': case 'q': showMainMenu(true); return;
    default: return;
  }
  showVolumeLine();
}

void TrackerMenus::enterSlicerMenu() {
  TrackerSwitches& s = *context_.switches;
  if (s.frameIndicator == 0) {
    s.frameIndicator = 1;
    s.lockIndicator = 1;
  }
  menuMode_ = slicerSettings;
  showSlicerLine();
}

void TrackerMenus::showSlicerLine() const {
  const SlicerCapture* sl = context_.slicer;
  char line[128];
  std::snprintf(line, sizeof line, "m=change slicer mode[%s], p=change slicer pin[%s], <esc>,Q=MainMenu%20s",
                sl != nullptr && sl->slicerInvert != 0 ? "INVERT" : "NORMAL",
                pinName(sl != nullptr ? sl->slicerPinMask.load() : kPinCts), "");
  writeMenuLine(kMenuRow, colors().quietColor, line);
}

void TrackerMenus::slicerKey(int code) {
  SlicerCapture* sl = context_.slicer;
  SettingsOwner* owner = context_.settings;
  switch (code) {
    case 'M': case 'm':
      if (sl != nullptr && owner != nullptr) owner->setSlicerInvert(sl->slicerInvert == 0, *sl);
      break;
    case 'P': case 'p':
      if (sl != nullptr && owner != nullptr) owner->setSlicerPin(nextPin(sl->slicerPinMask.load()), *sl);
      break;
    case kKeyEscape: case 'Q': case 'q':
      if (indicatorBeforeSlicerMenu_ == 0) {
        context_.switches->frameIndicator = 0;
        blankFrameIndicator();
      }
      showMainMenu(true);
      return;
    default: return;
  }
  showSlicerLine();
}

void TrackerMenus::showOptionsLine() const {
  char line[128];
  std::snprintf(line, sizeof line, "%-*.*s", static_cast<int>(kMenuWidth), static_cast<int>(kMenuWidth),
                context_.options->text);
  writeMenuLine(kMenuRow, colors().quietColor, line);
}

void TrackerMenus::optionsKey(int code) {
  switch (code) {
    case 'a': case 'c': case 'd': case 'e': case 'f': case 'l': case 'n': case 'p':
      context_.options->cycle(static_cast<char>(code));
      showOptionsLine();
      return;
    case 's':
      context_.options->cycle('s');
      showOptionsLine();
      if (MenuSite* sys = site()) sys->repaintDetailLog();
      return;
    case kKeyEscape: case 'Q': case 'q': showMainMenu(true); return;
    default: return;
  }
}

void TrackerMenus::showQuitPrompt() {
  char line[128];
  std::snprintf(line, sizeof line, "enter X to quit without saving, <esc> to resume, or Q to save and quit %10s", "");
  writeMenuLine(kMenuRow, colors().errorColor, line);
  menuMode_ = quitPrompt;
}

void TrackerMenus::quitKey(int code) {
  switch (code) {
    case 'X': case 'x':
      if (MenuSite* sys = site()) sys->discardChanges();
      if (context_.exitProgram) context_.exitProgram(0);
      return;
    case 'Q': case 'q':
      // The files are written when the model is deleted on the way out.
      if (context_.exitProgram) context_.exitProgram(0);
      return;
    case kKeyEscape: showMainMenu(true); return;
    default: return;
  }
}

void TrackerMenus::openThresholdEntry() {
  const unsigned threshold = context_.switches->scanThreshold;
  char line[128];
  std::snprintf(line, sizeof line,
                "set scan threshold: priority <= %02u can be monitored                           ", threshold);
  writeMenuLine(kMenuRow, colors().quietColor, line);
  thresholdEditor_.editColumn = kThresholdColumn;
  thresholdEditor_.editCapacity = 2;
  thresholdEditor_.editLength = 0;
  std::snprintf(thresholdText_, sizeof thresholdText_, "%02u", threshold);
  writeAt(kMenuRow, kThresholdColumn, colors().normalColor, thresholdText_);
  setCursorShape(CursorShape::block);
  setTextPosition(kMenuRow, kThresholdColumn);
  menuMode_ = thresholdEntry;
}

void TrackerMenus::thresholdKey(int code) {
  if ((code >= '0' && code <= '9') || code == ' ') {
    thresholdText_[thresholdEditor_.editLength] = static_cast<char>(code);
    ++thresholdEditor_.editLength;
    writeAt(kMenuRow, kThresholdColumn, colors().normalColor, thresholdText_);
    setTextPosition(kMenuRow, kThresholdColumn + thresholdEditor_.editLength);
    if (thresholdEditor_.editLength >= thresholdEditor_.editCapacity) acceptThreshold();
    return;
  }
  switch (code) {
    case kKeyTab: case kKeyLineFeed: case kKeyReturn: acceptThreshold(); return;
    case kKeyEscape: showMainMenu(true); return;
    default: return;
  }
}

void TrackerMenus::acceptThreshold() {
  unsigned long n = 0;
  if (!readNumber(thresholdText_, 10, ~0ul, n)) {
    showMainMenu(true);
    return;
  }
  context_.switches->scanThreshold = static_cast<std::uint8_t>(n & 0xFFu);
  char message[100];
  std::snprintf(message, sizeof message, "Scan Threshold set. Audio will not be monitored for prty > %u    ",
                static_cast<unsigned>(context_.switches->scanThreshold));
  writeMenuLine(kMessageRow, colors().quietColor, message);
  showMainMenu(false);
}

}  // namespace ltr
