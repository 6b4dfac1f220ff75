// One-line reports of the platform ("COM1: /dev/ttyUSB0: No such file or
// directory"). They go to standard error until start-up installs a
// handler (the console's); every notice is also kept for the screens.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ltr {

void platformNotice(const std::string& text);
void setNoticeHandler(std::function<void(const std::string&)> handler);
std::vector<std::string> platformNotices();

}  // namespace ltr
