// The four-field form on row 42 that edits one designation: its ID (shown,
// never edited), title, priority and colour. Characters overwrite in place;
// the form moves forward field by field and stores everything at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/colors.h"

namespace ltr {

class designation;
class MenuSite;

struct FormField {
  enum Type : std::uint8_t { hexNumber = 0, decimalNumber = 1, text = 2, end = 3 };
  enum Help : std::uint8_t { none, priorityHelp, colorHelp };

  Type fieldType = end;
  std::int32_t width = 0;
  const char* label = "";
  Help onEnter = none;
  std::uint16_t value = 0;
  const char* source = "";
  std::int32_t cursor = 0;
  std::uint16_t column = 0;
  char buffer[82] = {};
};

class DesignationForm {
 public:
  enum class Outcome { editing, cancelled, committed };
  static constexpr int kFields = 4;

  // kind 0 group, 1 radio, 2 patch; false (nothing drawn) for another kind.
  bool open(MenuSite& site, std::uint16_t id, std::uint8_t kind, bool hexIds, const ScreenColors& colors,
            std::uint8_t scanThreshold);
  Outcome key(int code);
  // Forgets the designation (the model that owns it is going away).
  void close() {
    edited_ = committed_ = nullptr;
    fields_[1].source = "";
  }
  bool isOpen() const { return edited_ != nullptr; }
  // The designation the last commit changed; null once the form is opened
  // or closed again.
  designation* committed() const { return committed_; }

  const FormField& field(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  int currentField() const { return currentField_; }

 private:
  void setUpFields(bool hexIds);
  void draw();
  bool accepts(const FormField& f, int code) const;
  // Steps to the next field; true when that committed the form.
  bool nextField();
  void commit();
  void enter(FormField& f) const;
  void redrawBuffer(const FormField& f) const;
  void placeCursor() const;
  FormField& current() { return fields_[static_cast<std::size_t>(currentField_)]; }

  std::array<FormField, kFields + 1> fields_{};
  designation* edited_ = nullptr;
  designation* committed_ = nullptr;
  int currentField_ = 0;
  std::string line_;
  ScreenColors colors_;
  std::uint8_t scanThreshold_ = 50;
};

}  // namespace ltr
