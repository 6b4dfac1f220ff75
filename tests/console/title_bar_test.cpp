#include <gtest/gtest.h>

#include <string>

#include "console/colors.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "console/title_bar.h"

namespace ltr {
namespace {

TEST(TitleBar, DashesAroundTitle) {
  struct Case {
    const char* title;
    std::size_t before, after;
  };
  for (const Case& c : {Case{" Detail Log ", 33, 34}, Case{" Command / Response Area ", 27, 27},
                        Case{"", 39, 40}, Case{"x", 39, 39}}) {
    const std::string bar = titleBarText(c.title);
    const std::string title = c.title;
    EXPECT_EQ(bar, std::string(c.before, '-') + title + std::string(c.after, '-')) << c.title;
    EXPECT_EQ(bar.size(), 79u);
  }
  EXPECT_EQ(titleBarText(nullptr), std::string(79, '-'));
  const std::string longTitle(90, 'T');
  EXPECT_EQ(titleBarText(longTitle.c_str()), std::string(79, 'T'));
}

TEST(TitleBar, DrawnAtColumnOneInQuietColour) {
  auto m = std::make_unique<MemoryConsole>();
  MemoryConsole* mem = m.get();
  installConsole(std::move(m));
  screenColors().quietColor = 3;
  setTextWindow(5, 5, 10, 10);  // title bars are drawn on the full screen
  setTextWindow(1, 1, 43, 80);
  drawTitleBar(41, " Detail Log ");
  EXPECT_EQ(mem->charAt(41, 1), '-');
  EXPECT_EQ(mem->charAt(41, 34), ' ');
  EXPECT_EQ(mem->charAt(41, 35), 'D');
  EXPECT_EQ(mem->charAt(41, 79), '-');
  EXPECT_EQ(mem->charAt(41, 80), ' ');
  EXPECT_EQ(mem->colorAt(41, 40), 3);
  screenColors() = ScreenColors{};
  installConsole(nullptr);
}

}  // namespace
}  // namespace ltr
