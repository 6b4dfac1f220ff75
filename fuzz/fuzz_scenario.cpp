// The generator's scenario parser on any text: it parses or names a line,
// and never reads past its input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/ltrgen/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ltr::Scenario s;
  std::string error;
  if (!ltr::parseScenario(text, "fuzz.scn", s, error) && error.rfind("fuzz.scn:", 0) != 0)
    __builtin_trap();  // a refusal must name the file and line
  return 0;
}
