#include "console/title_bar.h"

#include <cstring>

#include "console/colors.h"
#include "console/console.h"

namespace ltr {

namespace {
constexpr std::size_t kBarWidth = 79;
}

std::string titleBarText(const char* title) {
  if (title == nullptr) title = "";
  const std::size_t len = std::strlen(title);
  if (len >= kBarWidth) return std::string(title, kBarWidth);
  const std::size_t before = (kBarWidth - len) / 2;
  std::string bar(before, '-');
  bar += title;
  bar.append(kBarWidth - before - len, '-');
  return bar;
}

void drawTitleBar(int row, const char* title) {
  const std::string bar = titleBarText(title);
  setTextColor(screenColors().quietColor & 31);
  setTextPosition(row, 1);
  outChars(bar.data(), bar.size());
}

}  // namespace ltr
