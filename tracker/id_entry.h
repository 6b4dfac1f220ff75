// The one-line ID entry on row 42: the user names a group, radio or patch
// ID, to edit its designation or to hold the tracker on it. The ID is typed
// in place over a pre-filled text, in hexadecimal or decimal by the ID
// format option.
#pragma once

#include <cstdint>

#include "console/colors.h"
#include "tracker/line_editor.h"

namespace ltr {

class MenuSite;

class IdEntry {
 public:
  enum class Outcome { typing, cancelled, chosen };

  // G, I or P in either case; false (nothing drawn) for any other key.
  bool show(char kindKey, const char* hint, MenuSite* site, bool hexIds, const ScreenColors& colors);
  // One key; on `chosen`, enteredId() is the ID.
  Outcome key(int code, const ScreenColors& colors);

  std::uint16_t enteredId() const { return enteredId_; }
  // 0 group, 1 radio, 2 patch.
  std::uint8_t idKind() const { return idKind_; }
  const char* text() const { return idEntryText_; }

 private:
  bool accepts(int code) const;
  // False when the text holds no ID of 16 bits.
  bool readId(std::uint16_t& id) const;
  void placeCursor() const;

  LineEditor editor_;
  bool hex_ = false;
  std::uint8_t idKind_ = 0;
  std::uint16_t enteredId_ = 0;
  char idEntryText_[7] = {};  // six characters and a terminator that stays
};

}  // namespace ltr
