#include "tracker/menu_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

namespace ltr {

void writeMenuLine(int row, int color, const char* text) {
  char line[kMenuWidth + 1];
  std::size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > kMenuWidth) n = kMenuWidth;
  std::memset(line, ' ', kMenuWidth);
  if (n > 0) std::memcpy(line, text, n);
  line[kMenuWidth] = '\0';
  writeAt(row, 1, color, line);
}

void clearMessageLine(int color) { writeMenuLine(kMessageRow, color, ""); }

void writeAt(int row, int col, int color, const char* text) {
  setTextColor(color);
  setTextPosition(row, col);
  outText(text);
}

bool readNumber(const char* text, int base, unsigned long max, unsigned long& value) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const auto digit = static_cast<unsigned char>(*p);
  if (base == 16 ? !std::isxdigit(digit) : !std::isdigit(digit)) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long n = std::strtoul(p, &end, base);
  if (errno == ERANGE || n > max) return false;
  value = n;
  return true;
}

}  // namespace ltr
