#include "capture/com_port_name.h"

#include <cctype>
#include <algorithm>
#include <cstring>

namespace ltr {

bool upperSettingText(const char* value, std::string& out) {
  if (value == nullptr || *value == '\0') return false;
  out.assign(value, strnlen(value, kMaxSettingText));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return true;
}

int comPortFromText(const char* value, std::string& text) {
  std::string v;
  if (!upperSettingText(value, v)) {
    text = "COM1";
    return 1;
  }
  v.resize(std::min(v.size(), v.find(':')));
  static constexpr const char* kNames[] = {"COM1", "COM2", "COM3", "COM4"};
  for (int i = 0; i < 4; ++i)
    if (v == kNames[i]) {
      text = v;
      return i + 1;
    }
  text = "None";
  return 0;
}

}  // namespace ltr
