#include "designations/designation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "designations/bank_layout.h"

namespace ltr {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

designation::designation(std::uint32_t nowSeconds) : lastNoted(nowSeconds) { setTitle("?"); }

void designation::setTitle(const char* text) {
  std::size_t n = 0;
  if (text != nullptr)
    while (n < titleMax && text[n] != '\0') ++n;
  if (n > 0) std::memcpy(title, text, n);
  title[n] = '\0';
}

void designation::assign(std::uint16_t newId, std::uint8_t newColor, std::uint8_t newPriority,
                         const char* newTitle, std::uint32_t newLastNoted, std::uint32_t newHits) {
  id = newId;
  color = newColor;
  priority = newPriority;
  setTitle(newTitle);
  lastNoted = newLastNoted;
  hits = newHits;
}

const char* designation::idText(IdFormat format) const {
  static char text[24];
  const bool hex = format == IdFormat::hexadecimal;
  if (mapType == '5') {
    std::snprintf(text, sizeof text, "%2d-%03d %04hX", (id >> 8) & 0x1F, id & 0xFF, id);
  } else if (const BankLayout* l = bankLayout(mapType); l != nullptr) {
    std::snprintf(text, sizeof text, "%.1hd %02hd-%02hd %04hX", l->fields[0].of(id),
                  l->fields[1].of(id), l->fields[2].of(id), id);
  } else if (kind == 'P') {
    std::snprintf(text, sizeof text, hex ? "Patch=#%.4hX" : "Patch=%5hu", id);
  } else {
    std::snprintf(text, sizeof text, hex ? "#%.4hX" : "%5hu", id);
  }
  return text;
}

bool designation::hasBlankTitle() const { return std::strcmp(title, "?") == 0; }

bool designation::hasUserTitle() const { return !hasBlankTitle() && !isAutoTitle(title); }

bool designation::carriesUserSettings() const {
  return hasUserTitle() || priority != 0 || color != designation().color;
}

bool designation::isAutoTitle(const char* text) {
  if (text == nullptr || text[0] != '[') return false;
  if (text[1] == '#') {
    for (int i = 2; i < 6; ++i)
      if (!isHex(text[i])) return false;
    return text[6] == ']';
  }
  long value = 0;
  for (int i = 1; i < 6; ++i) {
    if (!isDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return text[6] == ']' && value <= 0xFFFF;
}

void designation::autoTitle(designation& target, const designation& source, IdFormat format) {
  if (target.hasUserTitle()) return;
  if (!source.hasUserTitle()) return;
  char made[64];
  std::snprintf(made, sizeof made,
                format == IdFormat::hexadecimal ? "[#%.04hX]%.25s" : "[%.05hu]%.25s", source.id,
                source.title);
  target.setTitle(made);
}

patchedGroups::patchedGroups() : patchedGroups(0) {}

patchedGroups::patchedGroups(std::uint16_t patchId, std::uint32_t nowSeconds)
    : designation(nowSeconds) {
  id = patchId;
  mapType = '0';
  kind = 'P';
}

}  // namespace ltr
