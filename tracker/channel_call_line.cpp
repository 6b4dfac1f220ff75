// The call fields of a channel line, columns 13 to 80: priority, the shown
// first participant (title and ID text in 32 columns), the call type and the
// second participant.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/colors.h"
#include "console/console.h"
#include "designations/designation.h"
#include "tracker/frequency_assignment.h"
#include "tracker/channel_line.h"

namespace ltr {

namespace {

constexpr int kPriorityColumn = 13, kPrimaryColumn = 16, kTypeColumn = 48, kSecondaryColumn = 50;
constexpr int kTitleWidth = 25, kIdWidth = 5, kPrimaryWidth = 32, kSecondaryWidth = 31;

void field(int row, int col, int color, const char* text, int width) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%-*.*s", width, width, text);
  setTextColor(color);
  setTextPosition(row, col);
  outChars(buf, static_cast<std::size_t>(width));
}

std::string primaryText(const designation* d, IdFormat format) {
  if (d == nullptr) return std::string();
  const std::string id = d->idText(format);
  // Title and ID text always take 32 columns together.
  const int titleWidth = kTitleWidth - std::max(0, static_cast<int>(id.size()) - kIdWidth);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%-*.*s %5s ", titleWidth, std::max(titleWidth, 0), d->title, id.c_str());
  return buf;
}

std::string secondaryText(const designation* d, bool hex) {
  char buf[96];
  if (d == nullptr)
    std::snprintf(buf, sizeof buf, "----- %-*.*s", kTitleWidth, kTitleWidth, "");
  else if (hex)
    std::snprintf(buf, sizeof buf, " %.4hX %-*.*s", d->id, kTitleWidth, kTitleWidth, d->title);
  else
    std::snprintf(buf, sizeof buf, "%5hu %-*.*s", d->id, kTitleWidth, kTitleWidth, d->title);
  return buf;
}

}  // namespace

void frequencyAssignment::drawCallFields(const ChannelLook& look) const {
  const int row = screenRow, col = screenColumn - 1;
  const bool active = state == kChannelActive;
  char pr[8];
  std::snprintf(pr, sizeof pr, "%.2d ", std::min<int>(priority, 99));
  field(row, col + kPriorityColumn, active ? look.activeColor : look.quietColor, pr, 3);
  const IdFormat format = look.hexIds ? IdFormat::hexadecimal : IdFormat::decimal;
  field(row, col + kPrimaryColumn, active ? designationTextColor(primaryColor) : look.quietColor,
        primaryText(primary, format).c_str(), kPrimaryWidth);
  const char type[3] = {callType, ' ', '\0'};
  field(row, col + kTypeColumn, active ? designationTextColor(shownColor) : look.quietColor, type, 2);
  field(row, col + kSecondaryColumn, active ? designationTextColor(secondaryColor) : look.quietColor,
        secondaryText(secondary, look.hexIds).c_str(), kSecondaryWidth);
}

}  // namespace ltr
