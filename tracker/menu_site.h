// What the key commands and the ID editors ask of the site model. The
// tracker's model stands behind it; tests put a recording stand-in there.
#pragma once

#include <cstdint>

namespace ltr {

class designation;
class scrlog;

class MenuSite {
 public:
  virtual ~MenuSite() = default;

  // 0 search, 1 hold a group, 2 hold a patch.
  virtual std::uint8_t holdMode() const = 0;
  virtual void holdFollowed() = 0;
  virtual void holdPrevActive() = 0;
  virtual void holdNextActive() = 0;
  virtual void releaseHold() = 0;
  virtual void holdId(std::uint16_t id, bool isPatch) = 0;
  // 0 when none.
  virtual std::uint16_t heldGroupId() = 0;
  virtual std::uint16_t heldRadioId() = 0;

  // Each creates a blank designation when the ID is new.
  virtual designation* findGroup(std::uint16_t id) = 0;
  virtual designation* findRadio(std::uint16_t id) = 0;
  virtual designation* findPatch(std::uint16_t id) = 0;

  // The user changed d's title, priority or colour in the editor.
  virtual void designationEdited(designation& /*d*/) {}

  virtual void saveAll() = 0;
  virtual void discardChanges() = 0;
  virtual void repaintDetailLog() = 0;
  // The detail log window the help is shown over; null when there is none.
  virtual scrlog* detailLogWindow() { return nullptr; }
};

}  // namespace ltr
