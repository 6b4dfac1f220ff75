// The serial-port names the settings accept: COM1..COM4, in any case,
// optionally followed by ':' and anything.
#pragma once

#include <cstddef>
#include <string>

namespace ltr {

// At most this many characters of a value are kept.
inline constexpr std::size_t kMaxSettingText = 63;

// The port number 1..4, or 0 for a value that names no port ("None"); an
// unset or empty value is COM1. `text` gets the name as parsed.
int comPortFromText(const char* value, std::string& text);

// A set value (present, not empty), cut to kMaxSettingText characters and
// upper-cased into `out`.
bool upperSettingText(const char* value, std::string& out);

}  // namespace ltr
