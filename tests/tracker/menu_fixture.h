// The menus on the in-memory screen, over a stand-in site that records
// every command it is given and keeps real designation lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/interrupt_capture.h"
#include "config/run_options.h"
#include "config/settings_owner.h"
#include "designations/desig_list.h"
#include "scanner/scanner.h"
#include "test_support.h"
#include "tracker/menu_site.h"
#include "tracker/menus.h"
#include "tracker/tracker_switches.h"

namespace ltr::testing {

class RecordingSite final : public MenuSite {
 public:
  RecordingSite()
      : groups(std::make_unique<GroupDesigList>("/nonexistent/g.txt")),
        radios(std::make_unique<DesigList>("/nonexistent/r.txt")),
        patches(std::make_unique<PatchDesigList>("/nonexistent/p.txt")) {}

  std::uint8_t holdMode() const override { return mode; }
  void holdFollowed() override { log.push_back("holdFollowed"); }
  void holdPrevActive() override { log.push_back("holdPrevActive"); }
  void holdNextActive() override { log.push_back("holdNextActive"); }
  void releaseHold() override { log.push_back("releaseHold"); }
  void holdId(std::uint16_t id, bool isPatch) override {
    log.push_back((isPatch ? "holdPatch " : "holdGroup ") + std::to_string(id));
  }
  std::uint16_t heldGroupId() override { return heldGroup; }
  std::uint16_t heldRadioId() override { return heldRadio; }
  designation* findGroup(std::uint16_t id) override { return groups->lookup(id, 0, 0); }
  designation* findRadio(std::uint16_t id) override { return radios->lookup(id, 0, 0); }
  designation* findPatch(std::uint16_t id) override { return patches->lookup(id, 0, 0); }
  void saveAll() override { log.push_back("saveAll"); }
  void discardChanges() override { log.push_back("discardChanges"); }
  void repaintDetailLog() override { log.push_back("repaint"); }

  std::uint8_t mode = 0;
  std::uint16_t heldGroup = 0, heldRadio = 0;
  std::vector<std::string> log;
  std::unique_ptr<GroupDesigList> groups;
  std::unique_ptr<DesigList> radios;
  std::unique_ptr<PatchDesigList> patches;
};

class RecordingScanner final : public Scanner {
 public:
  void makeTuneCommand(ChannelTuning&) override {}
  void setVolume(std::int32_t level) override { sent.push_back("volume " + std::to_string(level)); }
  void setSquelch(std::int32_t level) override { sent.push_back("squelch " + std::to_string(level)); }
  std::vector<std::string> sent;
};

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = &freshScreen();
    menus.showMainMenu(true);
  }

  // Each code is read on a pass of its own, as the main loop hands them over.
  void keys(const std::vector<int>& codes) {
    for (int c : codes) {
      screen->pushKey(c);
      menus.readKeyAndDispatch();
    }
  }
  void type(const std::string& text) {
    for (char c : text) keys({static_cast<unsigned char>(c)});
  }
  std::string menuLine() const { return screenRow(42, 1, 79); }
  std::string messageLine() const { return screenRow(43, 1, 79); }

  MemoryConsole* screen = nullptr;
  std::unique_ptr<RecordingSite> site = std::make_unique<RecordingSite>();
  bool haveSite = true;
  RecordingScanner scanner;
  TrackerSwitches switches;
  RunOptions options;
  ScreenColors colors;
  SettingsOwner settings;
  SlicerCapture slicer;
  int exitCode = -1;
  int portSettingsShown = 0;
  TrackerMenus menus{MenuContext{
      [this]() -> MenuSite* { return haveSite ? site.get() : nullptr; }, &scanner, &switches, &options, &colors,
      &settings, &slicer, [this] { ++portSettingsShown; }, [this](int code) { exitCode = code; }}};
};

inline std::string padded(std::string s, std::size_t width = 79) {
  s.resize(width, ' ');
  return s;
}

}  // namespace ltr::testing
