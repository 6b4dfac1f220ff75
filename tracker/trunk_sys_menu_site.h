// The menus' view of the tracker's current model: every command goes to
// whichever model is current when the key arrives, so a model replaced by a
// site change is never reached through it.
#pragma once

#include <functional>
#include <utility>

#include "tracker/menu_site.h"

namespace ltr {

class TrunkSys;

class TrunkSysMenuSite final : public MenuSite {
 public:
  explicit TrunkSysMenuSite(std::function<TrunkSys*()> current) : current_(std::move(current)) {}

  // This view while there is a model, else null (for MenuContext::site).
  MenuSite* whenPresent() { return system() != nullptr ? this : nullptr; }

  std::uint8_t holdMode() const override;
  void holdFollowed() override;
  void holdPrevActive() override;
  void holdNextActive() override;
  void releaseHold() override;
  void holdId(std::uint16_t id, bool isPatch) override;
  std::uint16_t heldGroupId() override;
  std::uint16_t heldRadioId() override;
  designation* findGroup(std::uint16_t id) override;
  designation* findRadio(std::uint16_t id) override;
  designation* findPatch(std::uint16_t id) override;
  void designationEdited(designation& d) override;
  void saveAll() override;
  void discardChanges() override;
  void repaintDetailLog() override;
  scrlog* detailLogWindow() override;

 private:
  TrunkSys* system() const { return current_ ? current_() : nullptr; }

  std::function<TrunkSys*()> current_;
};

}  // namespace ltr
