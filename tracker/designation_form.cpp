#include "tracker/designation_form.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "designations/designation.h"
#include "tracker/menu_line.h"
#include "tracker/menu_site.h"

namespace ltr {

namespace {

constexpr int kTitleField = 1, kPriorityField = 2, kColorField = 3;
constexpr int kTitleWidth = 25, kNumberWidth = 2;

void showPriorityHelp(int color, unsigned threshold) {
  char text[100];
  std::snprintf(text, sizeof text, "Priority 0 Best, larger worse. > %d not scanned                             ",
                static_cast<int>(threshold));
  writeMenuLine(kMessageRow, color, text);
}

void showColorHelp(int quietColor) {
  writeMenuLine(kMessageRow, quietColor, "");
  writeAt(kMessageRow, 1, quietColor, "Colors, +16=blink, +32=beep ");
  for (int c = 0; c <= 15; ++c) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d ", c);
    setTextColor(c);
    outText(number);
  }
}

}  // namespace

bool DesignationForm::open(MenuSite& site, std::uint16_t id, std::uint8_t kind, bool hexIds,
                           const ScreenColors& colors, std::uint8_t scanThreshold) {
  designation* d = nullptr;
  switch (kind) {
    case 0: d = site.findGroup(id); break;
    case 1: d = site.findRadio(id); break;
    case 2: d = site.findPatch(id); break;
    default: return false;
  }
  if (d == nullptr) return false;
  colors_ = colors;
  scanThreshold_ = scanThreshold;
  clearMessageLine(colors_.normalColor);
  edited_ = d;
  committed_ = nullptr;
  setUpFields(hexIds);
  draw();
  currentField_ = kTitleField;
  placeCursor();
  setCursorShape(CursorShape::block);
  return true;
}

void DesignationForm::setUpFields(bool hexIds) {
  fields_[0] = FormField{};
  fields_[0].fieldType = hexIds ? FormField::hexNumber : FormField::decimalNumber;
  fields_[0].width = hexIds ? 4 : 5;
  fields_[0].label = "ID:";
  fields_[0].value = edited_->id;

  fields_[kTitleField] = FormField{};
  fields_[kTitleField].fieldType = FormField::text;
  fields_[kTitleField].width = kTitleWidth;
  fields_[kTitleField].label = " Title:";
  fields_[kTitleField].source = edited_->title;

  fields_[kPriorityField] = FormField{};
  fields_[kPriorityField].fieldType = FormField::decimalNumber;
  fields_[kPriorityField].width = kNumberWidth;
  fields_[kPriorityField].label = " Prty:";
  fields_[kPriorityField].onEnter = FormField::priorityHelp;
  fields_[kPriorityField].value = edited_->priority;

  fields_[kColorField] = FormField{};
  fields_[kColorField].fieldType = FormField::decimalNumber;
  fields_[kColorField].width = kNumberWidth;
  fields_[kColorField].label = " Color:";
  fields_[kColorField].onEnter = FormField::colorHelp;
  fields_[kColorField].value = edited_->color;

  fields_[kFields] = FormField{};
}

void DesignationForm::draw() {
  line_.clear();
  setTextPosition(kMenuRow, 1);
  for (int i = 0; i < kFields; ++i) {
    FormField& f = fields_[static_cast<std::size_t>(i)];
    switch (f.fieldType) {
      case FormField::hexNumber: std::snprintf(f.buffer, sizeof f.buffer, "%-*hx", f.width, f.value); break;
      case FormField::decimalNumber: std::snprintf(f.buffer, sizeof f.buffer, "%-*hu", f.width, f.value); break;
      default: std::snprintf(f.buffer, sizeof f.buffer, "%-*.*s", f.width, f.width, f.source); break;
    }
    setTextColor(colors_.quietColor);
    outText(f.label);
    line_ += f.label;
    f.column = static_cast<std::uint16_t>(line_.size() + 1);
    f.cursor = 0;
    setTextColor(colors_.normalColor);
    outText(f.buffer);
    line_ += f.buffer;
  }
}

DesignationForm::Outcome DesignationForm::key(int code) {
  if (edited_ == nullptr) return Outcome::cancelled;
  FormField& f = current();
  const int w = f.width;
  int& c = f.cursor;
  switch (code) {
    case kKeyEscape:
      edited_ = nullptr;
      return Outcome::cancelled;
    case kKeyTab:
      if (nextField()) return Outcome::committed;
      break;
    case kKeyLineFeed:
    case kKeyReturn:
      while (currentField_ < kFields) {
        if (nextField()) return Outcome::committed;
      }
      break;
    case kKeyBackspace:
      if (c > 0) {
        for (int i = c; i < w; ++i) f.buffer[i - 1] = f.buffer[i];
        f.buffer[w - 1] = ' ';
        --c;
      }
      redrawBuffer(f);
      break;
    case kKeyDelete:
      if (c < w - 1) {
        for (int i = c + 1; i < w; ++i) f.buffer[i - 1] = f.buffer[i];
        f.buffer[w - 1] = ' ';
      } else if (c == w - 1) {
        f.buffer[c] = ' ';
      }
      redrawBuffer(f);
      break;
    case kKeyInsert:
      if (c < w - 1) {
        for (int i = w - 1; i > c; --i) f.buffer[i] = f.buffer[i - 1];
        f.buffer[c] = ' ';
      }
      redrawBuffer(f);
      break;
    case kKeyLeft:
      if (c > 0) --c;
      break;
    case kKeyRight:
      if (++c >= w && nextField()) return Outcome::committed;
      break;
    default:
      if (!accepts(f, code)) return Outcome::editing;
      {
        const char ch[2] = {static_cast<char>(code), '\0'};
        writeAt(kMenuRow, f.column + c, colors_.normalColor, ch);
        f.buffer[c] = ch[0];
      }
      if (++c >= w && nextField()) return Outcome::committed;
      break;
  }
  placeCursor();
  return Outcome::editing;
}

bool DesignationForm::accepts(const FormField& f, int code) const {
  if (code < ' ' || code > '~') return false;
  const char ch = static_cast<char>(code);
  switch (f.fieldType) {
    case FormField::hexNumber: return std::strchr("0123456789abcdefABCDEF", ch) != nullptr;
    case FormField::decimalNumber: return ch >= '0' && ch <= '9';
    case FormField::text: return ch != ',' && ch != '"';
    default: return false;
  }
}

bool DesignationForm::nextField() {
  FormField& f = current();
  // Trailing blanks go, but never the first character: a blank title stays one blank.
  for (int i = f.width - 1; i > 0 && (f.buffer[i] == ' ' || f.buffer[i] == '\t'); --i) f.buffer[i] = '\0';
  if (f.fieldType == FormField::hexNumber || f.fieldType == FormField::decimalNumber) {
    unsigned long n = 0;
    if (readNumber(f.buffer, f.fieldType == FormField::hexNumber ? 16 : 10, 0xFFFFu, n)) {
      f.value = static_cast<std::uint16_t>(n);
    }
  }
  ++currentField_;
  if (current().fieldType == FormField::end) {
    commit();
    return true;
  }
  enter(current());
  return false;
}

void DesignationForm::enter(FormField& f) const {
  if (f.onEnter == FormField::priorityHelp) showPriorityHelp(colors_.quietColor, scanThreshold_);
  if (f.onEnter == FormField::colorHelp) showColorHelp(colors_.quietColor);
}

void DesignationForm::commit() {
  edited_->setTitle(fields_[kTitleField].buffer);
  edited_->priority = static_cast<std::uint8_t>(fields_[kPriorityField].value & 0xFFu);
  edited_->color = static_cast<std::uint8_t>(fields_[kColorField].value & 0x3Fu);
  fields_[kTitleField].source = edited_->title;
  fields_[kPriorityField].value = edited_->priority;
  fields_[kColorField].value = edited_->color;
  draw();
  std::string echo = line_;
  echo.resize(kMenuWidth + 1, ' ');
  writeAt(kMessageRow, 1, colors_.normalColor, echo.c_str());
  committed_ = edited_;
  edited_ = nullptr;
}

void DesignationForm::redrawBuffer(const FormField& f) const {
  writeAt(kMenuRow, f.column, colors_.normalColor, f.buffer);
}

void DesignationForm::placeCursor() const {
  const FormField& f = fields_[static_cast<std::size_t>(currentField_)];
  setTextPosition(kMenuRow, f.column + f.cursor);
}

}  // namespace ltr
