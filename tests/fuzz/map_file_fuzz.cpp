// Any bytes as a map file: segments only from lines in range, and every
// frequency made from them exactly 8 characters.
#include <cmath>
#include <cstring>

#include "site_file_input.h"
#include "tracker/freq_plan.h"
#include "tracker/map_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ltr::fuzzing::check;
  const std::string& path = ltr::fuzzing::inputPath("map");
  ltr::fuzzing::writeInput(path, data, size);
  const ltr::mapList map(path.c_str());
  int n = 0;
  for (const ltr::mapEntry* e = map.head(); e != nullptr; e = e->next.get(), ++n) {
    check(e->baseMHz > 100.0 && e->baseMHz <= 999.0, "base in range");
    check(std::isfinite(e->stepMHz), "finite step");
  }
  check(n == map.count(), "count matches the entries");
  const ltr::FreqPlan plan(&map);
  for (std::uint32_t lcn : {0u, 1u, 2u, 0x2c5u, 0x7ffu, 0xfffu, 0xffffu}) {
    const std::string text = plan.formatFrequency(static_cast<std::uint16_t>(lcn), '0');
    check(text.size() == 8 && std::strlen(text.c_str()) == 8, "eight characters");
  }
  std::remove(path.c_str());
  return 0;
}
