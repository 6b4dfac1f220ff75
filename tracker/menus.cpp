#include "tracker/menus.h"

#include <cstdio>
#include <utility>

#include "config/run_options.h"
#include "console/console.h"
#include "tracker/channel_timers.h"
#include "tracker/menu_line.h"
#include "tracker/menu_site.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

struct ExtendedKey {
  int scanCode;
  int key;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {72, kKeyUp},     {80, kKeyDown},   {75, kKeyLeft}, {77, kKeyRight},
    {82, kKeyInsert}, {83, kKeyDelete}, {71, kKeyHome}, {79, kKeyEnd},
    {59, kKeyF1},
};

char flag(char upper, bool on) { return on ? upper : static_cast<char>(upper - 'A' + 'a'); }

}  // namespace

int extendedKey(int secondCode) {
  for (const ExtendedKey& k : kExtendedKeys) {
    if (k.scanCode == secondCode) return k.key;
  }
  return -1;
}

TrackerMenus::TrackerMenus(MenuContext context) : context_(std::move(context)) {}

void TrackerMenus::readKeyAndDispatch() {
  const int code = readKey();
  if (code < 0) return;
  if (prefixPending_) {
    // The second code of a cursor key arrives on a later pass: the loop never waits for it.
    prefixPending_ = false;
    const int key = extendedKey(code);
    if (dropExtended_) dropExtended_ = false;
    else if (key >= 0) dispatch(key);
    return;
  }
  if (code == 0 || code == kKeyCtrlN) {
    prefixPending_ = true;
    // Any key ends the help, a cursor key whole.
    if (help_.shown()) {
      dropExtended_ = true;
      closeHelp();
    }
    return;
  }
  if (help_.shown()) {
    closeHelp();
    return;
  }
  dispatch(code);
}

void TrackerMenus::dispatch(int code) {
  switch (menuMode_) {
    case mainMenu: mainMenuKey(code); break;
    case idEntryToEdit:
    case idEntryToHold: idEntryKey(code); break;
    case volumeSquelch: volumeKey(code); break;
    case designationEditor: formKey(code); break;
    case slicerSettings: slicerKey(code); break;
    case displayOptions: optionsKey(code); break;
    case quitPrompt: quitKey(code); break;
    case thresholdEntry: thresholdKey(code); break;
    default: break;
  }
}

void TrackerMenus::showMainMenu(bool clearMessage) {
  setCursorShape(CursorShape::hidden);
  const TrackerSwitches& s = *context_.switches;
  char line[128];
  if (!moreMenu_) {
    MenuSite* sys = site();
    std::snprintf(line, sizeof line,
                  "%c=Delay I,G,P=edit %c=Verbose %c=seekNew m,M=manhold %c=Hold/srch space=More ?=Hlp",
                  flag('D', s.delayTicks == 2 * ticksPerSecond), flag('V', s.verbose != 0),
                  flag('N', s.seekNew != 0), flag('H', sys != nullptr && sys->holdMode() != 0));
  } else {
    // 78 columns: the fast-following key and the help key fit beside the usual text.
    std::snprintf(line, sizeof line, "%c=FrmInd Radio Save ESC,Q=QuitMenu Cfg Options Thresh %c=Fast space=More ?=Help",
                  flag('F', s.frameIndicator != 0), flag('U', s.fastFollow != 0));
  }
  writeMenuLine(kMenuRow, colors().quietColor, line);
  menuMode_ = mainMenu;
  if (clearMessage) clearMessageLine(colors().normalColor);
}

void TrackerMenus::siteReplaced() {
  // The window under the help goes with the model.
  if (help_.shown()) closeHelp();
  form_.close();
  switch (menuMode_) {
    case idEntryToEdit:
    case idEntryToHold:
    case designationEditor:
      showMainMenu(false);
      closedBySiteChange_ = true;
      break;
    default: break;
  }
}

void TrackerMenus::siteBuilt() {
  if (menuMode_ == mainMenu) showMainMenu(false);
  if (closedBySiteChange_) {
    writeMenuLine(kMessageRow, colors().normalColor, "Site changed: the open ID entry was closed, nothing stored");
    closedBySiteChange_ = false;
  }
}

void TrackerMenus::mainMenuKey(int code) {
  TrackerSwitches& s = *context_.switches;
  MenuSite* sys = site();
  switch (code) {
    case kKeyUp:
    case kKeyDown:
      if (sys == nullptr) return;
      if (sys->holdMode() == 0) sys->holdFollowed();
      if (code == kKeyUp) sys->holdPrevActive();
      else sys->holdNextActive();
      break;
    case 'H': case 'h':
      if (sys == nullptr) return;
      if (sys->holdMode() == 0) sys->holdFollowed();
      else sys->releaseHold();
      break;
    case 'D': case 'd':
      s.delayTicks = s.delayTicks != 0 ? 0 : 2 * ticksPerSecond;
      break;
    case 'V': case 'v': s.verbose = s.verbose != 0 ? 0 : 1; break;
    case 'N': case 'n': s.seekNew = s.seekNew != 0 ? 0 : 1; break;
    case 'U': case 'u': s.fastFollow = s.fastFollow != 0 ? 0 : 1; break;
    case 'F': case 'f':
      s.frameIndicator = s.frameIndicator != 0 ? 0 : 1;
      if (s.frameIndicator == 0) blankFrameIndicator();
      else s.lockIndicator = 1;
      break;
    case ' ': moreMenu_ = !moreMenu_; break;
    case 'G': case 'g': case 'I': case 'i': case 'P': case 'p':
      if (sys != nullptr) openIdEntry(static_cast<char>(code), "(to edit)", idEntryToEdit);
      return;
    case 'm':
      holdPatch_ = 0;
      if (sys != nullptr) openIdEntry('G', "(to hold - use upper-case 'M' for Patch Hold)", idEntryToHold);
      return;
    case 'M':
      holdPatch_ = 1;
      if (sys != nullptr) openIdEntry('P', "(to hold - use lower-case 'm' for Group Hold)", idEntryToHold);
      return;
    case 'R': case 'r':
      squelchSelected_ = false;
      menuMode_ = volumeSquelch;
      showVolumeLine();
      return;
    case 'C': case 'c':
      indicatorBeforeSlicerMenu_ = s.frameIndicator;
      enterSlicerMenu();
      return;
    case 'O': case 'o':
      menuMode_ = displayOptions;
      showOptionsLine();
      return;
    case 'T': case 't': openThresholdEntry(); return;
    case 'S': case 's':
      if (sys != nullptr) sys->saveAll();
      return;
    case 'Q': case 'q': case kKeyEscape: showQuitPrompt(); return;
    case 'Z': case 'z':
      if (context_.showPortSettings) context_.showPortSettings();
      return;
    case '?':
    case kKeyF1: showHelp(); return;
    default: return;
  }
  showMainMenu(true);
}

void TrackerMenus::openIdEntry(char kindKey, const char* hint, Mode mode) {
  if (!idEntry_.show(kindKey, hint, site(), context_.options->hexIds(), colors())) return;
  menuMode_ = mode;
}

void TrackerMenus::idEntryKey(int code) {
  switch (idEntry_.key(code, colors())) {
    case IdEntry::Outcome::typing: return;
    case IdEntry::Outcome::cancelled: showMainMenu(true); return;
    case IdEntry::Outcome::chosen: break;
  }
  MenuSite* sys = site();
  if (menuMode_ == idEntryToHold) {
    if (sys != nullptr) sys->holdId(idEntry_.enteredId(), holdPatch_ != 0);
    showMainMenu(true);
    return;
  }
  if (sys != nullptr && form_.open(*sys, idEntry_.enteredId(), idEntry_.idKind(), context_.options->hexIds(),
                                   colors(), context_.switches->scanThreshold)) {
    menuMode_ = designationEditor;
  } else {
    showMainMenu(true);
  }
}

void TrackerMenus::formKey(int code) {
  switch (form_.key(code)) {
    case DesignationForm::Outcome::editing: return;
    case DesignationForm::Outcome::cancelled: showMainMenu(true); return;
    case DesignationForm::Outcome::committed:
      // A call in progress shows the change, and is followed by it, at once.
      if (MenuSite* sys = site(); sys != nullptr && form_.committed() != nullptr)
        sys->designationEdited(*form_.committed());
      showMainMenu(false);  // the echo on row 43 stays
      return;
  }
}

void TrackerMenus::showHelp() {
  MenuSite* sys = site();
  help_.show(sys != nullptr ? sys->detailLogWindow() : nullptr, colors());
}

void TrackerMenus::closeHelp() {
  help_.hide();
  showMainMenu(false);
}

void TrackerMenus::blankFrameIndicator() const { writeAt(1, 51, colors().normalColor, "  "); }

}  // namespace ltr
