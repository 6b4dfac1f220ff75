// Bounded reading of numbers from a line of a hand-edited file: each read
// takes what a "%Nx", "%lx", "%u" or "%lf" conversion would take, but the
// value is read wide and refused when it does not fit its field, so a huge
// or negative number never wraps into a different one.
#pragma once

#include <cstdint>
#include <optional>

namespace ltr {

class TextScan {
 public:
  explicit TextScan(const char* text) : p_(text) {}

  // Leading blanks skipped; at most maxWidth characters of an optional "0x"
  // and hexadecimal digits (0 = no limit); empty if nothing or above maxValue.
  std::optional<std::uint64_t> hex(int maxWidth, std::uint64_t maxValue);
  // Leading blanks skipped; decimal digits; empty if nothing or above maxValue.
  std::optional<std::uint64_t> decimal(std::uint64_t maxValue);
  // Leading blanks skipped; a floating-point number as strtod reads it.
  std::optional<double> real();
  // True, and moves past it, when the next character is c.
  bool literal(char c);

  const char* rest() const { return p_; }

 private:
  void skipBlanks();
  const char* p_;
};

}  // namespace ltr
