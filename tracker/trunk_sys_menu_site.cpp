#include "tracker/trunk_sys_menu_site.h"

#include "console/scrlog.h"
#include "tracker/trunk_sys.h"

namespace ltr {

std::uint8_t TrunkSysMenuSite::holdMode() const {
  const TrunkSys* s = system();
  return s != nullptr ? s->holdMode : 0;
}

void TrunkSysMenuSite::holdFollowed() {
  if (TrunkSys* s = system()) s->holdFollowed();
}
void TrunkSysMenuSite::holdPrevActive() {
  if (TrunkSys* s = system()) s->holdPrevActive();
}
void TrunkSysMenuSite::holdNextActive() {
  if (TrunkSys* s = system()) s->holdNextActive();
}
void TrunkSysMenuSite::releaseHold() {
  if (TrunkSys* s = system()) s->releaseHold();
}
void TrunkSysMenuSite::holdId(std::uint16_t id, bool isPatch) {
  if (TrunkSys* s = system()) s->holdId(id, isPatch);
}
std::uint16_t TrunkSysMenuSite::heldGroupId() {
  const TrunkSys* s = system();
  return s != nullptr ? s->heldGroupId() : 0;
}
std::uint16_t TrunkSysMenuSite::heldRadioId() {
  const TrunkSys* s = system();
  return s != nullptr ? s->heldRadioId() : 0;
}
designation* TrunkSysMenuSite::findGroup(std::uint16_t id) {
  TrunkSys* s = system();
  return s != nullptr ? s->findGroup(id) : nullptr;
}
designation* TrunkSysMenuSite::findRadio(std::uint16_t id) {
  TrunkSys* s = system();
  return s != nullptr ? s->findRadio(id) : nullptr;
}
designation* TrunkSysMenuSite::findPatch(std::uint16_t id) {
  TrunkSys* s = system();
  return s != nullptr ? s->findPatch(id, 0) : nullptr;
}
void TrunkSysMenuSite::designationEdited(designation& d) {
  if (TrunkSys* s = system()) s->designationEdited(d);
}
void TrunkSysMenuSite::saveAll() {
  if (TrunkSys* s = system()) s->saveAll();
}
void TrunkSysMenuSite::discardChanges() {
  if (TrunkSys* s = system()) s->discardChanges();
}
scrlog* TrunkSysMenuSite::detailLogWindow() {
  TrunkSys* s = system();
  return s != nullptr ? s->detailLog.get() : nullptr;
}
void TrunkSysMenuSite::repaintDetailLog() {
  TrunkSys* s = system();
  if (s != nullptr && s->detailLog) s->detailLog->repaint();
}

}  // namespace ltr
