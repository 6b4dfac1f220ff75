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

std::string secondaryText(const designation* d, IdFormat format) {
  char buf[96];
  if (d == nullptr)
    std::snprintf(buf, sizeof buf, "----- %-*.*s", kTitleWidth, kTitleWidth, "");
  else
    std::snprintf(buf, sizeof buf, "%5s %-*.*s", shownSecondId(*d, format).c_str(), kTitleWidth, kTitleWidth,
                  d->title);
  return buf;
}

std::string trimmed(const char* text) {
  std::string t = text;
  t.erase(0, t.find_first_not_of(' '));
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

}  // namespace

std::string shownFirstId(const designation& d, IdFormat format) { return trimmed(d.idText(format)); }

std::string shownSecondId(const designation& d, IdFormat format) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format == IdFormat::hexadecimal ? "%.4hX" : "%hu", d.id);
  return buf;
}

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
        secondaryText(secondary, format).c_str(), kSecondaryWidth);
}

}  // namespace ltr
