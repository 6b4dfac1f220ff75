#include "tracker/text_scan.h"

#include <cctype>
#include <cstdlib>

namespace ltr {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Above every field's range, so a saturated value is always refused.
constexpr std::uint64_t kSaturated = UINT64_MAX;

std::uint64_t accumulate(std::uint64_t v, unsigned base, unsigned digit) {
  if (v > (kSaturated - digit) / base) return kSaturated;
  return v * base + digit;
}

}  // namespace

void TextScan::skipBlanks() {
  while (*p_ != '\0' && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
}

std::optional<std::uint64_t> TextScan::hex(int maxWidth, std::uint64_t maxValue) {
  skipBlanks();
  const char* q = p_;
  int left = maxWidth > 0 ? maxWidth : -1;
  auto room = [&left] { return left != 0; };
  auto take = [&left, &q] {
    ++q;
    if (left > 0) --left;
  };
  // A "0x" prefix counts toward the width, as in a scanf conversion.
  if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && hexDigit(q[2]) >= 0 && (left < 0 || left > 2)) {
    take();
    take();
  }
  std::uint64_t v = 0;
  const char* digits = q;
  while (room() && hexDigit(*q) >= 0) {
    v = accumulate(v, 16, static_cast<unsigned>(hexDigit(*q)));
    take();
  }
  if (q == digits) return std::nullopt;
  p_ = q;
  if (v > maxValue) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> TextScan::decimal(std::uint64_t maxValue) {
  skipBlanks();
  const char* q = p_;
  std::uint64_t v = 0;
  while (*q >= '0' && *q <= '9') {
    v = accumulate(v, 10, static_cast<unsigned>(*q - '0'));
    ++q;
  }
  if (q == p_) return std::nullopt;
  p_ = q;
  if (v > maxValue) return std::nullopt;
  return v;
}

std::optional<double> TextScan::real() {
  skipBlanks();
  char* end = nullptr;
  const double v = std::strtod(p_, &end);
  if (end == p_) return std::nullopt;
  p_ = end;
  return v;
}

bool TextScan::literal(char c) {
  if (*p_ != c) return false;
  ++p_;
  return true;
}

}  // namespace ltr
