// Text from files and settings printed to a terminal outside the screen: a
// control character in it must not drive the terminal, so it is shown
// escaped ("\x1b"). Line feeds stay, so messages keep their lines.
#pragma once

#include <string>
#include <string_view>

namespace ltr {

std::string escapeControls(std::string_view text);

}  // namespace ltr
