// The tracker's single-key commands: a small state machine (menuMode) that
// hands each key to the main menu, one of its sub-menus, the ID entry or
// the designation form. Nothing here waits for a key: the main loop calls
// readKeyAndDispatch once a pass, when a key is there.
#pragma once

#include <cstdint>
#include <functional>

#include "console/colors.h"
#include "tracker/designation_form.h"
#include "tracker/id_entry.h"
#include "tracker/key_help.h"
#include "tracker/line_editor.h"

namespace ltr {

class MenuSite;
class RunOptions;
class Scanner;
class SettingsOwner;
struct SlicerCapture;
struct TrackerSwitches;

// What the menus drive; every reference outlives the menus.
struct MenuContext {
  std::function<MenuSite*()> site;  // null while there is no model
  Scanner* scanner = nullptr;
  TrackerSwitches* switches = nullptr;
  RunOptions* options = nullptr;
  const ScreenColors* colors = nullptr;
  SettingsOwner* settings = nullptr;  // run-time changes of the slicer go through it
  SlicerCapture* slicer = nullptr;
  std::function<void()> showPortSettings;
  // Ends the program (the shutdown path saves or not, as chosen).
  std::function<void(int code)> exitProgram;
};

class TrackerMenus {
 public:
  enum Mode : std::uint8_t {
    mainMenu = 0,
    idEntryToEdit = 1,
    volumeSquelch = 2,
    designationEditor = 3,
    idEntryToHold = 4,
    slicerSettings = 5,
    displayOptions = 6,
    quitPrompt = 7,
    thresholdEntry = 8,
  };

  explicit TrackerMenus(MenuContext context);

  // Reads one key code; a prefix (0 or Ctrl-N) is kept and finished by the
  // code read on a later call.
  void readKeyAndDispatch();
  void showMainMenu(bool clearMessage);
  // The model is about to be deleted for another site's: an open ID entry
  // or form is closed, since what it names belongs to the old site.
  void siteReplaced();
  // The new model has drawn its screen: row 43 says what was closed, and
  // the main menu shows the new model's search mode.
  void siteBuilt();

  std::uint8_t menuMode() const { return menuMode_; }
  bool prefixPending() const { return prefixPending_; }
  const DesignationForm& form() const { return form_; }
  bool helpShown() const { return help_.shown(); }

 private:
  void dispatch(int code);
  void mainMenuKey(int code);
  void volumeKey(int code);
  void slicerKey(int code);
  void optionsKey(int code);
  void quitKey(int code);
  void thresholdKey(int code);
  void idEntryKey(int code);
  void formKey(int code);

  void showVolumeLine() const;
  void enterSlicerMenu();
  void showSlicerLine() const;
  void showOptionsLine() const;
  void showQuitPrompt();
  void openThresholdEntry();
  void acceptThreshold();
  void openIdEntry(char kindKey, const char* hint, Mode mode);
  void stepVolume(int delta);
  void blankFrameIndicator() const;
  void showHelp();
  void closeHelp();

  MenuSite* site() const { return context_.site ? context_.site() : nullptr; }
  const ScreenColors& colors() const { return *context_.colors; }

  MenuContext context_;
  std::uint8_t menuMode_ = mainMenu;
  bool moreMenu_ = false;
  bool squelchSelected_ = false;
  bool prefixPending_ = false;
  bool dropExtended_ = false;  // the prefix of a key that closed the help
  bool closedBySiteChange_ = false;
  std::int32_t indicatorBeforeSlicerMenu_ = 0;
  std::int32_t holdPatch_ = 0;
  LineEditor thresholdEditor_;
  char thresholdText_[8] = {};
  IdEntry idEntry_;
  DesignationForm form_;
  KeyHelp help_;
};

// The key code a second code after a prefix stands for; -1 drops the key.
int extendedKey(int secondCode);

}  // namespace ltr
