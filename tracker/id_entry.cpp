#include "tracker/id_entry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "tracker/menu_line.h"
#include "tracker/menu_site.h"

namespace ltr {

namespace {

constexpr std::size_t kTextChars = 6;

const char* kindLabel(std::uint8_t kind) {
  switch (kind) {
    case 0: return "Group ID:";
    case 1: return "Radio ID:";
    default: return "Patch ID:";
  }
}

}  // namespace

bool IdEntry::show(char kindKey, const char* hint, MenuSite* site, bool hexIds, const ScreenColors& colors) {
  std::uint16_t id = 0;
  switch (kindKey) {
    case 'G': case 'g':
      idKind_ = 0;
      if (site != nullptr) id = site->heldGroupId();
      break;
    case 'I': case 'i':
      idKind_ = 1;
      if (site != nullptr) id = site->heldRadioId();
      break;
    case 'P': case 'p':
      idKind_ = 2;
      break;
    default: return false;
  }
  hex_ = hexIds;
  char line[128];
  const char* label = kindLabel(idKind_);
  if (id == 0 || idKind_ == 2) {
    std::snprintf(line, sizeof line, hex_ ? "%s 0x____ %-63s" : "%s _____ %-63s", label, hint);
  } else {
    std::snprintf(line, sizeof line, hex_ ? "%s 0x%04hx %-63s" : "%s %5hu %-63s", label, id, hint);
  }
  writeMenuLine(kMenuRow, colors.quietColor, line);
  editor_.editColumn = hex_ ? 13 : 11;
  editor_.editCapacity = hex_ ? 4 : 5;
  editor_.editLength = 0;
  enteredId_ = id;
  std::memset(idEntryText_, 0, sizeof idEntryText_);
  if (id != 0) std::snprintf(idEntryText_, kTextChars, hex_ ? "%04hx" : "%5hu", id);
  setCursorShape(CursorShape::block);
  placeCursor();
  return true;
}

IdEntry::Outcome IdEntry::key(int code, const ScreenColors& colors) {
  if (accepts(code)) {
    idEntryText_[editor_.editLength] = static_cast<char>(code);
    writeAt(kMenuRow, editor_.editColumn, colors.normalColor, idEntryText_);
    ++editor_.editLength;
    if (editor_.editLength < editor_.editCapacity) {
      placeCursor();
      return Outcome::typing;
    }
    std::uint16_t id = 0;
    if (!readId(id) || id == 0) return Outcome::cancelled;  // a full entry of zeros names no ID
    enteredId_ = id;
    return Outcome::chosen;
  }
  switch (code) {
    case kKeyTab:
    case kKeyLineFeed:
    case kKeyReturn: {
      std::uint16_t id = 0;
      if (!readId(id)) return Outcome::cancelled;
      enteredId_ = id;
      return Outcome::chosen;
    }
    case kKeyBackspace: {
      if (editor_.editLength == 0) return Outcome::typing;
      for (std::size_t i = editor_.editLength - 1u; i + 1 < kTextChars; ++i) idEntryText_[i] = idEntryText_[i + 1];
      idEntryText_[kTextChars - 1] = '\0';
      --editor_.editLength;
      char shown[8];
      std::snprintf(shown, sizeof shown, "%-5.5s", idEntryText_);
      writeAt(kMenuRow, editor_.editColumn, colors.normalColor, shown);
      placeCursor();
      return Outcome::typing;
    }
    case kKeyEscape: return Outcome::cancelled;
    default: return Outcome::typing;
  }
}

bool IdEntry::accepts(int code) const {
  if (code < 0 || code > 255) return false;
  const auto c = static_cast<unsigned char>(code);
  return hex_ ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
}

bool IdEntry::readId(std::uint16_t& id) const {
  unsigned long n = 0;
  if (!readNumber(idEntryText_, hex_ ? 16 : 10, 0xFFFFu, n)) return false;
  id = static_cast<std::uint16_t>(n);
  return true;
}

void IdEntry::placeCursor() const { setTextPosition(kMenuRow, editor_.editColumn + editor_.editLength); }

}  // namespace ltr
