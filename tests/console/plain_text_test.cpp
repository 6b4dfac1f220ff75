#include "console/plain_text.h"

#include <gtest/gtest.h>

namespace ltr {
namespace {

TEST(PlainText, ControlCharactersAreShownEscapedAndLinesKept) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text, 851.0125", "plain text, 851.0125"},
      {"two\nlines\n", "two\nlines\n"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"cr\r\n", "cr\\x0d\n"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f tab\t", "del\\x7f tab\\x09"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays as it is
  };
  for (const auto& c : cases) EXPECT_EQ(escapeControls(c.in), c.out);
}

}  // namespace
}  // namespace ltr
